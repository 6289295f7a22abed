// One input server reading the devices through filters per user and
// machine: a second would serve the command port too, so that clients reach
// one or the other, and would fight the first over the devices. The lock is
// a file in the runtime folder held with flock, so it ends with its holder
// however that ends, and a killed server never keeps the next one out. The
// file names the holder's pid, for the message of the one kept out.
#pragma once

#include <memory>
#include <sys/types.h>

class ServerLock {
public:
    enum class Result {
        Taken, // *lock holds it until destroyed
        Held,  // another process holds it; *holder is its pid, 0 if unknown
        None,  // no runtime folder to keep it in: ports stay in the process
    };

    // Takes the lock without waiting.
    static Result Take(std::unique_ptr<ServerLock>* lock, pid_t* holder);
    ~ServerLock();

    ServerLock(const ServerLock&) = delete;
    ServerLock& operator=(const ServerLock&) = delete;

private:
    explicit ServerLock(int fd) : fFd(fd) {}

    int fFd;
};
