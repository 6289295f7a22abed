#include <Directory.h>

#include <sys/stat.h>

BDirectory::BDirectory() : fStatus(B_NO_INIT) {}

BDirectory::BDirectory(const char* path) : fStatus(B_NO_INIT) {
    SetTo(path);
}

BDirectory::BDirectory(const BEntry* entry) : fStatus(B_NO_INIT) {
    SetTo(entry);
}

BDirectory::BDirectory(const entry_ref* ref) : fStatus(B_NO_INIT) {
    SetTo(ref);
}

BDirectory::~BDirectory() = default;

status_t BDirectory::SetTo(const char* path) {
    const BEntry entry(path, true);
    return SetTo(&entry);
}

status_t BDirectory::SetTo(const BEntry* entry) {
    Unset();
    if (entry == nullptr) {
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    if (entry->InitCheck() != B_OK) {
        fStatus = entry->InitCheck();
        return fStatus;
    }
    struct stat info;
    if (stat(entry->Path(), &info) != 0)
        fStatus = B_ENTRY_NOT_FOUND;
    else if (!S_ISDIR(info.st_mode))
        fStatus = B_NOT_A_DIRECTORY;
    else {
        fEntry = *entry;
        fStatus = B_OK;
    }
    return fStatus;
}

status_t BDirectory::SetTo(const entry_ref* ref) {
    const BEntry entry(ref, true);
    return SetTo(&entry);
}

void BDirectory::Unset() {
    fStatus = B_NO_INIT;
    fEntry.Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const {
    if (entry == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    *entry = fEntry;
    return B_OK;
}
