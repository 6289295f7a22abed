#include <FileReplacement.h>

#include <Entry.h>
#include <Errors.h>
#include <Message.h>
#include <RuntimeDirectory.h>
#include <StorageStatus.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

constexpr int kNameAttempts = 16;

status_t Failed(int errorNumber, const std::string& what, std::string* error) {
    *error = what + ": " + std::strerror(errorNumber);
    return StatusFromErrno(errorNumber);
}

bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            if (count == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}

// A new file of its own beside the target, created with the usual
// permissions (the umask applies) and never through a link.
int CreateTemporary(const std::string& target, std::string* temporary) {
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; attempt++) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", static_cast<unsigned>(random()));
        *temporary = target + suffix;
        int fd =
            open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Why the path leads nowhere, in words a person can act on.
std::string EntryProblem(const char* path, status_t status) {
    struct stat link;
    if (status == B_ENTRY_NOT_FOUND)
        return lstat(path, &link) == 0 ? "it is a symbolic link to nothing"
                                       : "the folder it goes in does not exist";
    return strerror_status(status);
}

} // namespace

status_t ReplaceFile(const char* path, const std::string& bytes, std::string* error) {
    // A link another user planted or could change would make this write
    // replace whatever it points to.
    const BEntry unresolved(path, false);
    std::string link;
    const status_t links =
        unresolved.Path()[0] == '/' ? CheckLinksOnTheWay(unresolved.Path(), &link) : B_OK;
    if (links != B_OK) {
        *error = std::string("cannot write ") + path + ": the symbolic link " + link +
                 (links == B_LINK_LIMIT ? " is one of too many links in a row"
                                        : " belongs to another user, or lies in a folder that "
                                          "others may change; it is not followed");
        return links;
    }
    BEntry entry(path, true);
    if (entry.InitCheck() != B_OK) {
        *error = std::string("cannot write ") + path + ": " + EntryProblem(path, entry.InitCheck());
        return entry.InitCheck();
    }
    const std::string target = entry.Path();
    struct stat existing;
    const bool exists = lstat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        *error = std::string(path) + " is not a regular file";
        return B_BAD_TYPE;
    }

    std::string temporary;
    int fd = CreateTemporary(target, &temporary);
    if (fd < 0)
        return Failed(errno, "cannot write beside " + target, error);
    bool written = (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, bytes) &&
                   fsync(fd) == 0;
    int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        writeError = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        writeError = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        const bool full = writeError == ENOSPC || writeError == EFBIG || writeError == EDQUOT;
        return Failed(writeError,
                      full ? "no room to write " + target : "writing " + target + " failed", error);
    }

    // The rename itself is only durable once the folder is synced.
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);
        close(folderFd);
    }
    return B_OK;
}

status_t ReplaceFileWithMessage(const char* path, const BMessage& message, std::string* error) {
    const ssize_t size = message.FlattenedSize();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    const status_t status = size > 0 ? message.Flatten(bytes.data(), size) : B_ERROR;
    if (status != B_OK) {
        *error = std::string("cannot flatten the message: ") + strerror_status(status);
        return status;
    }
    return ReplaceFile(path, bytes, error);
}

} // namespace BPrivate
