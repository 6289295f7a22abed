#include <ChildReaper.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace BPrivate {

namespace {

void Reap(pid_t child) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// One thread for every child: it sleeps in an epoll set of a pidfd per
// child (readable once the child has ended) and reaps each as it ends. A
// child is added straight into the set, so adding one wakes nobody.
class Reaper {
public:
    Reaper() : fOwner(getpid()), fEpoll(epoll_create1(EPOLL_CLOEXEC)) {
        if (fEpoll < 0)
            return;
        // The thread takes none of the process's signals: they belong to
        // the threads that handle them (the input server's stop signals).
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error&) {
            close(fEpoll);
            fEpoll = -1;
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    // False when there is no pidfd, epoll set or thread to be had, or in
    // a forked copy of the process that made the thread.
    bool Add(pid_t child) {
        // A copy of this process made by fork shares the epoll set but has
        // no thread to serve it; the thread here could not reap its
        // children, and would close descriptors of its own by their
        // numbers.
        if (fEpoll < 0 || getpid() != fOwner)
            return false;
        // By its number: glibc's header for it does not declare it for C++.
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
        if (pidfd < 0)
            return false;
        epoll_event event = {};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.u64 = (static_cast<uint64_t>(static_cast<uint32_t>(child)) << 32) |
                         static_cast<uint32_t>(pidfd);
        if (epoll_ctl(fEpoll, EPOLL_CTL_ADD, pidfd, &event) != 0) {
            close(pidfd);
            return false;
        }
        return true;
    }

private:
    [[noreturn]] void Run() {
        epoll_event ended[16];
        for (;;) {
            const int count = epoll_wait(fEpoll, ended, 16, -1);
            for (int i = 0; i < count; i++) {
                Reap(static_cast<pid_t>(ended[i].data.u64 >> 32));
                close(static_cast<int>(ended[i].data.u64 & 0xffffffffu));
            }
        }
    }

    const pid_t fOwner;
    int fEpoll;
};

} // namespace

void ReapWhenEnded(pid_t child) {
    // Never destroyed: its thread runs until the process ends.
    static Reaper* const sReaper = new Reaper;
    if (sReaper->Add(child))
        return;
    // Without a pidfd (a kernel before 5.3, no descriptor left), a
    // short-lived thread of the child's own waits for it.
    try {
        std::thread([child] { Reap(child); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the child is left for init to reap once this
        // process ends, which is all that can be done.
    }
}

} // namespace BPrivate
