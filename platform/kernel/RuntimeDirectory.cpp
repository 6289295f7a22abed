#include <RuntimeDirectory.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

status_t PrepareRuntimeFolder(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return B_BAD_VALUE;
    if (mkdir(path, 0700) == 0) {
        // The umask may have taken bits from the owner; the folder is useless
        // to us without them and must never have more.
        if (chmod(path, 0700) != 0)
            return B_PERMISSION_DENIED;
    } else if (errno != EEXIST) {
        return errno == EACCES ? B_PERMISSION_DENIED : B_ERROR;
    }
    // lstat, so that a symbolic link planted in our place is refused rather
    // than followed.
    struct stat info;
    if (lstat(path, &info) != 0)
        return B_ERROR;
    if (!S_ISDIR(info.st_mode))
        return B_NOT_A_DIRECTORY;
    if (info.st_uid != geteuid() || (info.st_mode & 077) != 0)
        return B_PERMISSION_DENIED;
    return B_OK;
}

namespace {

struct RuntimeFolder {
    status_t status = B_NO_INIT;
    std::string path;
};

RuntimeFolder DecideRuntimeFolder() {
    RuntimeFolder folder;
    const char* base = getenv("XDG_RUNTIME_DIR");
    if (base != nullptr && base[0] == '/')
        folder.path = std::string(base) + "/velnor";
    else
        folder.path = "/tmp/velnor-" + std::to_string(geteuid());
    folder.status = PrepareRuntimeFolder(folder.path.c_str());
    if (folder.status != B_OK) {
        fprintf(stderr,
                "velnor: runtime folder %s refused (%s): no other process can reach "
                "this one\n",
                folder.path.c_str(), strerror_status(folder.status));
    }
    return folder;
}

// Never destroyed: threads that outlive main may still ask for it.
const RuntimeFolder& TheRuntimeFolder() {
    static const RuntimeFolder* folder = new RuntimeFolder(DecideRuntimeFolder());
    return *folder;
}

} // namespace

status_t GetRuntimeDirectory(BString* path) {
    const RuntimeFolder& folder = TheRuntimeFolder();
    if (folder.status != B_OK)
        return folder.status;
    if (path != nullptr)
        *path = folder.path.c_str();
    return B_OK;
}

status_t GetRuntimeSubdirectory(const char* leaf, BString* path) {
    if (leaf == nullptr || leaf[0] == '\0' || strchr(leaf, '/') != nullptr ||
        strcmp(leaf, ".") == 0 || strcmp(leaf, "..") == 0)
        return B_BAD_VALUE;
    BString base;
    status_t status = GetRuntimeDirectory(&base);
    if (status != B_OK)
        return status;
    std::string full = std::string(base.String()) + "/" + leaf;
    status = PrepareRuntimeFolder(full.c_str());
    if (status != B_OK)
        return status;
    if (path != nullptr)
        *path = full.c_str();
    return B_OK;
}

} // namespace BPrivate
