// BDirectory: a folder.
#pragma once

#include <Entry.h>
#include <SupportDefs.h>

class BDirectory {
public:
    BDirectory();
    // The path is mapped like a BEntry's; links are followed.
    BDirectory(const char* path);
    BDirectory(const BEntry* entry);
    BDirectory(const entry_ref* ref);
    ~BDirectory();

    status_t SetTo(const char* path);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const entry_ref* ref);
    void Unset();

    // B_OK only for a folder: B_NOT_A_DIRECTORY for anything else that
    // exists, B_ENTRY_NOT_FOUND when nothing is there, B_NO_INIT.
    status_t InitCheck() const { return fStatus; }
    // The folder's entry; B_NO_INIT when this is not a folder.
    status_t GetEntry(BEntry* entry) const;

    BDirectory(const BDirectory&) = delete;
    BDirectory& operator=(const BDirectory&) = delete;

private:
    status_t fStatus;
    BEntry fEntry;
};
