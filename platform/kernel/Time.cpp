#include <OS.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

bigtime_t system_time() {
    // CLOCK_MONOTONIC is also the clock of std::chrono::steady_clock, which
    // the ports' timed waits use.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds <= 0)
        return B_OK;
    struct timespec remaining = {time_t(microseconds / 1000000),
                                 long(microseconds % 1000000) * 1000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
    return B_OK;
}

namespace {

// Asked on every port call; a forked child starts over.
std::atomic<pid_t> sTeam{0};

void ForgetTeam() {
    sTeam.store(0, std::memory_order_relaxed);
}

} // namespace

team_id current_team() {
    pid_t team = sTeam.load(std::memory_order_relaxed);
    if (team == 0) {
        static const bool watchesForks = pthread_atfork(nullptr, nullptr, ForgetTeam) == 0;
        team = getpid();
        if (watchesForks)
            sTeam.store(team, std::memory_order_relaxed);
    }
    return team_id(team);
}

thread_id find_thread(const char* name) {
    if (name == nullptr)
        return thread_id(syscall(SYS_gettid));
    // Thread names live in the kernel, cut to 15 bytes; look them up there.
    constexpr size_t kThreadNameLimit = 15;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return B_NAME_NOT_FOUND;
    thread_id found = B_NAME_NOT_FOUND;
    while (struct dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        FILE* comm = fopen(path.c_str(), "re");
        if (comm == nullptr)
            continue;
        char threadName[32] = {};
        bool read = fgets(threadName, sizeof(threadName), comm) != nullptr;
        fclose(comm);
        if (!read)
            continue;
        threadName[strcspn(threadName, "\n")] = '\0';
        if (strlen(threadName) == std::min<size_t>(strlen(name), kThreadNameLimit) &&
            strncmp(threadName, name, kThreadNameLimit) == 0) {
            found = thread_id(atoi(entry->d_name));
            break;
        }
    }
    closedir(tasks);
    return found;
}
