#include "ServerLock.h"

#include <RuntimeDirectory.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

ServerLock::Result ServerLock::Take(std::unique_ptr<ServerLock>* lock, pid_t* holder) {
    BString folder;
    if (BPrivate::GetRuntimeDirectory(&folder) != B_OK)
        return Result::None;
    std::string path = std::string(folder.String()) + "/input_server.lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Result::None;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        char text[16] = {};
        ssize_t length = pread(fd, text, sizeof(text) - 1, 0);
        *holder = length > 0 ? pid_t(std::atoi(text)) : 0;
        close(fd);
        return Result::Held;
    }
    // Always as wide, so that it overwrites the last holder's pid whole.
    // Should writing fail, the lock holds all the same; only the one kept
    // out cannot name this process.
    char pid[16];
    int length = std::snprintf(pid, sizeof(pid), "%10d\n", int(getpid()));
    while (pwrite(fd, pid, size_t(length), 0) < 0 && errno == EINTR) {
    }
    lock->reset(new ServerLock(fd));
    return Result::Taken;
}

ServerLock::~ServerLock() {
    close(fFd);
}
