// BPath: an absolute, normalised path.
#pragma once

#include <SupportDefs.h>

#include <string>

class BEntry;
struct entry_ref;

class BPath {
public:
    BPath();
    // The /boot folders are mapped and a relative path is taken from the
    // current folder; "." and ".." components are resolved by name, without
    // asking the file system.
    BPath(const char* path, const char* leaf = nullptr);
    BPath(const BEntry* entry);
    BPath(const entry_ref* ref);
    BPath(const BPath& other);
    ~BPath();
    BPath& operator=(const BPath& other);

    status_t SetTo(const char* path, const char* leaf = nullptr);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const entry_ref* ref);
    // Appends a relative path.
    status_t Append(const char* path);
    void Unset();

    status_t InitCheck() const { return fStatus; }
    // The path, or NULL when not initialised.
    const char* Path() const;
    // The last component ("" for "/"), or NULL when not initialised.
    const char* Leaf() const;
    status_t GetParent(BPath* parent) const;

    bool operator==(const BPath& other) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }

private:
    status_t fStatus;
    std::string fPath;
};
