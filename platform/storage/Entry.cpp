#include <Entry.h>

#include <EntryPaths.h>
#include <NodePaths.h>
#include <Path.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace {

char* CopyString(const char* text) {
    return text == nullptr ? nullptr : strdup(text);
}

bool SameString(const char* a, const char* b) {
    return a == b || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

} // namespace

entry_ref::entry_ref()
    : device(static_cast<dev_t>(-1)), directory(static_cast<ino_t>(-1)), name(nullptr),
      path(nullptr) {}

entry_ref::entry_ref(dev_t dev, ino_t dir, const char* leafName)
    : device(dev), directory(dir), name(CopyString(leafName)), path(nullptr) {}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device), directory(other.directory), name(CopyString(other.name)),
      path(CopyString(other.path)) {}

entry_ref::~entry_ref() {
    std::free(name);
    std::free(path);
}

entry_ref& entry_ref::operator=(const entry_ref& other) {
    if (this != &other) {
        entry_ref copy(other);
        std::swap(device, copy.device);
        std::swap(directory, copy.directory);
        std::swap(name, copy.name);
        std::swap(path, copy.path);
    }
    return *this;
}

status_t entry_ref::set_name(const char* leafName) {
    char* copy = CopyString(leafName);
    if (leafName != nullptr && copy == nullptr)
        return B_NO_MEMORY;
    std::free(name);
    name = copy;
    return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const {
    return device == other.device && directory == other.directory && SameString(name, other.name);
}

BEntry::BEntry() : fStatus(B_NO_INIT) {}

BEntry::BEntry(const char* path, bool traverse) : fStatus(B_NO_INIT) {
    SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) : fStatus(B_NO_INIT) {
    SetTo(ref, traverse);
}

BEntry::BEntry(const BEntry& other) = default;

BEntry::~BEntry() = default;

BEntry& BEntry::operator=(const BEntry& other) = default;

status_t BEntry::SetTo(const char* path, bool traverse) {
    Unset();
    std::string resolved;
    fStatus = BPrivate::ResolveEntryPath(path, traverse, &resolved);
    if (fStatus == B_OK)
        fPath = resolved;
    return fStatus;
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    if (ref == nullptr || ref->path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(ref->path, traverse);
}

void BEntry::Unset() {
    fStatus = B_NO_INIT;
    fPath.clear();
}

bool BEntry::Exists() const {
    struct stat info;
    return fStatus == B_OK && lstat(fPath.c_str(), &info) == 0;
}

bool BEntry::IsFile() const {
    struct stat info;
    return fStatus == B_OK && lstat(fPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool BEntry::IsDirectory() const {
    struct stat info;
    return fStatus == B_OK && lstat(fPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool BEntry::IsSymLink() const {
    struct stat info;
    return fStatus == B_OK && lstat(fPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

const char* BEntry::Name() const {
    if (fStatus != B_OK)
        return nullptr;
    const size_t slash = fPath.rfind('/');
    return fPath.size() == 1 ? fPath.c_str() : fPath.c_str() + slash + 1;
}

status_t BEntry::GetRef(entry_ref* ref) const {
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    const size_t slash = fPath.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : fPath.substr(0, slash);
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return B_ENTRY_NOT_FOUND;

    entry_ref made(info.st_dev, info.st_ino, fPath.size() == 1 ? "." : Name());
    made.path = strdup(fPath.c_str());
    if (made.name == nullptr || made.path == nullptr)
        return B_NO_MEMORY;
    *ref = made;
    return B_OK;
}

status_t BEntry::GetNodeRef(node_ref* ref) const {
    if (ref == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    struct stat info;
    if (lstat(fPath.c_str(), &info) != 0)
        return B_ENTRY_NOT_FOUND;
    *ref = node_ref(info.st_dev, info.st_ino);
    BPrivate::RememberNodePath(*ref, fPath);
    return B_OK;
}

status_t BEntry::GetPath(BPath* path) const {
    if (path == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    return path->SetTo(fPath.c_str());
}

status_t get_ref_for_path(const char* path, entry_ref* ref) {
    BEntry entry(path, true);
    if (entry.InitCheck() != B_OK)
        return entry.InitCheck();
    return entry.GetRef(ref);
}
