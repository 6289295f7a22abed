#include <RuntimeDirectory.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

// Whether someone else could rename or replace what the folder holds:
// others may write to it and the sticky bit does not stop them, or it
// belongs to another user (not root), who could make it so at any time.
bool StrangersMayChange(const struct stat& info) {
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return true;
    bool othersWrite = (info.st_mode & S_IWOTH) != 0 ||
                       ((info.st_mode & S_IWGRP) != 0 && info.st_gid != getegid());
    return othersWrite && (info.st_mode & S_ISVTX) == 0;
}

// B_OK when every folder from the root down to the one that holds path is
// a real folder no stranger may change, so that path names the same folder
// for as long as the process runs: a stranger who could rename a folder on
// the way could swap ours for theirs after it was checked.
status_t CheckFoldersAbove(const std::string& path) {
    std::string::size_type slash = 0;
    while ((slash = path.find('/', slash + 1)) != std::string::npos) {
        std::string folder = path.substr(0, slash);
        struct stat info;
        if (lstat(folder.c_str(), &info) != 0)
            return errno == EACCES ? B_PERMISSION_DENIED : B_ENTRY_NOT_FOUND;
        if (!S_ISDIR(info.st_mode) || StrangersMayChange(info))
            return B_PERMISSION_DENIED;
    }
    struct stat root;
    if (lstat("/", &root) != 0 || StrangersMayChange(root))
        return B_PERMISSION_DENIED;
    return B_OK;
}

// The path's words between slashes, "." dropped.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> words;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        std::string word = path.substr(start, slash - start);
        if (!word.empty() && word != ".")
            words.push_back(word);
        start = slash + 1;
    }
    return words;
}

} // namespace

status_t CheckLinksOnTheWay(const char* path, std::string* link) {
    if (path == nullptr || path[0] != '/')
        return B_BAD_VALUE;
    // Resolved by hand, one word at a time, so that each link is judged
    // where it lies: `folder` never holds a link.
    std::vector<std::string> rest = Components(path);
    std::reverse(rest.begin(), rest.end());
    std::string folder;
    for (int links = 0; !rest.empty();) {
        const std::string word = rest.back();
        rest.pop_back();
        if (word == "..") {
            folder.erase(folder.empty() ? 0 : folder.rfind('/'));
            continue;
        }
        const std::string entry = folder + "/" + word;
        struct stat info;
        if (lstat(entry.c_str(), &info) != 0)
            return B_OK; // nothing further to follow: it is made, not followed
        if (!S_ISLNK(info.st_mode)) {
            folder = entry;
            continue;
        }
        *link = entry;
        if ((info.st_uid != 0 && info.st_uid != geteuid()) || CheckFoldersAbove(entry) != B_OK)
            return B_PERMISSION_DENIED;
        if (++links > 40)
            return B_LINK_LIMIT;
        char target[PATH_MAX];
        const ssize_t length = readlink(entry.c_str(), target, sizeof target - 1);
        if (length < 0)
            return B_ERROR;
        target[length] = '\0';
        if (target[0] == '/')
            folder.clear();
        std::vector<std::string> words = Components(target);
        rest.insert(rest.end(), words.rbegin(), words.rend());
    }
    return B_OK;
}

namespace {

// PrepareRuntimeFolder for a folder whose folders above were checked
// already.
status_t PrepareFolderItself(const char* path) {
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

} // namespace

status_t PrepareRuntimeFolder(const char* path) {
    if (path == nullptr || path[0] != '/' || strcmp(path, "/") == 0)
        return B_BAD_VALUE;
    status_t status = CheckFoldersAbove(path);
    if (status != B_OK)
        return status;
    return PrepareFolderItself(path);
}

namespace {

struct RuntimeFolder {
    status_t status = B_NO_INIT;
    std::string path;
};

// The folder with every symbolic link resolved, so that the checks above
// judge the folders that are really used; "" when it does not exist.
std::string Resolved(const char* path) {
    char resolved[PATH_MAX];
    return path != nullptr && path[0] == '/' && realpath(path, resolved) != nullptr
               ? std::string(resolved)
               : std::string();
}

std::string HomeFolder() {
    const char* home = getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return Resolved(home);
    struct passwd entry;
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr)
        return std::string();
    return Resolved(found->pw_dir);
}

// A home folder may be shared by several machines, whose process ids mean
// nothing to each other: each machine gets a folder of its own in it.
std::string MachineLeaf() {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0')
        strcpy(host, "localhost");
    std::string leaf = "runtime-";
    // Short, so that the sockets' paths stay within their limit.
    for (const char* c = host; *c != '\0' && leaf.size() < 40; c++) {
        bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                     (*c >= '0' && *c <= '9') || *c == '-' || *c == '.' || *c == '_';
        leaf += plain ? *c : '_';
    }
    return leaf;
}

// Why PrepareRuntimeFolder refused a folder, in words.
const char* WhyRefused(status_t status) {
    switch (status) {
    case B_ENTRY_NOT_FOUND:
        return "a folder above it does not exist";
    case B_PERMISSION_DENIED:
        return "you may not write there, or others may change it or a folder above it";
    case B_NOT_A_DIRECTORY:
        return "it is not a folder";
    default:
        return strerror_status(status);
    }
}

RuntimeFolder DecideRuntimeFolder() {
    RuntimeFolder folder;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        std::string base = Resolved(runtime);
        folder.path = (base.empty() ? std::string(runtime) : base) + "/velnor";
        folder.status = PrepareRuntimeFolder(folder.path.c_str());
    } else {
        // Never a fixed name in a shared folder such as /tmp: a stranger
        // could take it first.
        std::string home = HomeFolder();
        std::string base = (home.empty() ? std::string("~") : home) + "/.velnor";
        folder.path = base + "/" + MachineLeaf();
        folder.status = home.empty() ? B_ENTRY_NOT_FOUND : PrepareRuntimeFolder(base.c_str());
        // base and the folders above it passed just now, and only this user
        // may change base.
        if (folder.status == B_OK)
            folder.status = PrepareFolderItself(folder.path.c_str());
    }
    if (folder.status != B_OK) {
        fprintf(stderr,
                "velnor: cannot use the runtime folder %s: %s. The velnor programs meet "
                "there, so this one cannot reach the others; set XDG_RUNTIME_DIR to a "
                "folder that exists and only you may write to%s\n",
                folder.path.c_str(), WhyRefused(folder.status),
                runtime != nullptr && runtime[0] == '/' ? " (or unset it to use ~/.velnor)" : "");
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
    // The runtime folder and those above it passed when it was decided, and
    // only this user may change the runtime folder: what lies above the
    // subfolder stays as checked for the rest of the run.
    status = PrepareFolderItself(full.c_str());
    if (status != B_OK)
        return status;
    if (path != nullptr)
        *path = full.c_str();
    return B_OK;
}

} // namespace BPrivate
