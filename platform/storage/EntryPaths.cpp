#include <EntryPaths.h>

#include <BootPaths.h>
#include <StorageStatus.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

status_t RealPath(const std::string& path, std::string* resolved) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return StatusFromErrno(errno);
    *resolved = real;
    std::free(real);
    return B_OK;
}

} // namespace

std::string AbsoluteLinuxPath(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return std::string();
    std::string mapped = MapBootPath(path);
    if (mapped[0] == '/')
        return mapped;
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr)
        return std::string();
    std::string absolute = cwd;
    std::free(cwd);
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + mapped;
}

status_t ResolveEntryPath(const char* path, bool traverse, std::string* resolved) {
    std::string absolute = AbsoluteLinuxPath(path);
    if (absolute.empty())
        return B_BAD_VALUE;
    if (absolute.size() >= PATH_MAX)
        return B_NAME_TOO_LONG;
    while (absolute.size() > 1 && absolute.back() == '/')
        absolute.pop_back();

    const size_t slash = absolute.rfind('/');
    const std::string leaf = absolute.substr(slash + 1);
    // "/", "." and ".." name a folder that must be there.
    if (leaf.empty() || leaf == "." || leaf == "..")
        return RealPath(absolute, resolved);
    if (leaf.size() > NAME_MAX)
        return B_NAME_TOO_LONG;

    std::string folder;
    status_t status = RealPath(slash == 0 ? std::string("/") : absolute.substr(0, slash), &folder);
    if (status != B_OK)
        return status;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0)
        return StatusFromErrno(errno);
    if (!S_ISDIR(info.st_mode))
        return B_NOT_A_DIRECTORY;
    std::string entry = (folder == "/" ? folder : folder + "/") + leaf;

    if (traverse && lstat(entry.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        status = RealPath(entry, &entry);
        if (status != B_OK)
            return status;
    }
    *resolved = entry;
    return B_OK;
}

} // namespace BPrivate
