#include "FilterWatchdog.h"

FilterWatchdog::FilterWatchdog(Clock::duration bound, Stuck stuck)
    : fBound(bound), fStuck(std::move(stuck)), fThread([this] { Watch(); }) {}

FilterWatchdog::~FilterWatchdog() {
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopping = true;
    }
    fStop.notify_one();
    fThread.join();
}

// Only a lock, no wake-up: a call that returns in time costs the filter's
// thread no system call.
void FilterWatchdog::CallStarted(const std::string& path) {
    std::lock_guard<std::mutex> hold(fLock);
    fCalling = &path;
    fStart = Clock::now();
}

void FilterWatchdog::CallEnded() {
    std::lock_guard<std::mutex> hold(fLock);
    fCalling = nullptr;
}

// Looks four times in each bound, so a stuck call is found within a bound
// and a quarter.
void FilterWatchdog::Watch() {
    std::unique_lock<std::mutex> hold(fLock);
    while (!fStop.wait_for(hold, fBound / 4, [this] { return fStopping; })) {
        if (fCalling == nullptr || Clock::now() - fStart < fBound)
            continue;
        std::string path = *fCalling;
        hold.unlock();
        fStuck(path);
        return;
    }
}
