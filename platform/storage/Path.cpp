#include <Path.h>

#include <Entry.h>
#include <EntryPaths.h>

#include <vector>

namespace {

// Drops empty and "." components and lets ".." take back the one before.
std::string Normalize(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= absolute.size()) {
        size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string normalized;
    for (const std::string& part : parts)
        normalized += "/" + part;
    return normalized.empty() ? "/" : normalized;
}

} // namespace

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* path, const char* leaf) : fStatus(B_NO_INIT) {
    SetTo(path, leaf);
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT) {
    SetTo(entry);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT) {
    SetTo(ref);
}

BPath::BPath(const BPath& other) = default;

BPath::~BPath() = default;

BPath& BPath::operator=(const BPath& other) = default;

status_t BPath::SetTo(const char* path, const char* leaf) {
    Unset();
    const std::string absolute = BPrivate::AbsoluteLinuxPath(path);
    if (absolute.empty() || (leaf != nullptr && leaf[0] == '/')) {
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    fPath = Normalize(leaf == nullptr ? absolute : absolute + "/" + leaf);
    fStatus = B_OK;
    return fStatus;
}

status_t BPath::SetTo(const BEntry* entry) {
    if (entry == nullptr || entry->InitCheck() != B_OK) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(entry->Path());
}

status_t BPath::SetTo(const entry_ref* ref) {
    if (ref == nullptr || ref->path == nullptr) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    return SetTo(ref->path);
}

status_t BPath::Append(const char* path) {
    if (fStatus != B_OK)
        return fStatus;
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    fPath = Normalize(fPath + "/" + path);
    return B_OK;
}

void BPath::Unset() {
    fStatus = B_NO_INIT;
    fPath.clear();
}

const char* BPath::Path() const {
    return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const {
    if (fStatus != B_OK)
        return nullptr;
    return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const {
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return fStatus;
    if (fPath == "/")
        return B_ENTRY_NOT_FOUND;
    const size_t slash = fPath.rfind('/');
    return parent->SetTo(slash == 0 ? "/" : fPath.substr(0, slash).c_str());
}

bool BPath::operator==(const BPath& other) const {
    return fStatus == other.fStatus && fPath == other.fPath;
}
