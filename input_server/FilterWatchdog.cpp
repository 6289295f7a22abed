#include "FilterWatchdog.h"

FilterWatchdog::FilterWatchdog(Clock::duration bound, Stuck stuck)
    : fBound(bound), fStuck(std::move(stuck)), fThread([this] { Watch(); }) {}

FilterWatchdog::~FilterWatchdog() {
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStopping = true;
    }
    fChanged.notify_all();
    fThread.join();
}

// Two stores, no system call: a call that returns in time costs the
// filter's thread nearly nothing.
void FilterWatchdog::CallStarted(const std::string& path) {
    fStart.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    fCalling.store(&path, std::memory_order_release);
}

void FilterWatchdog::CallEnded() {
    if (fCalling.exchange(nullptr, std::memory_order_acq_rel) != &fTaken)
        return;
    // Taken as stuck just as it returned: the path must outlive the copy.
    std::unique_lock<std::mutex> hold(fLock);
    fChanged.wait(hold, [this] { return fPathCopied; });
}

// Looks four times in each bound, so a stuck call is found within a bound
// and a quarter. A call seen past the bound is taken even if, in the moment
// between the look and the taking, it returned and the same filter's next
// call began: the keys were held up that long all the same.
void FilterWatchdog::Watch() {
    std::unique_lock<std::mutex> hold(fLock);
    while (!fChanged.wait_for(hold, fBound / 4, [this] { return fStopping; })) {
        const std::string* calling = fCalling.load(std::memory_order_acquire);
        if (calling == nullptr)
            continue;
        const Clock::time_point start(Clock::duration(fStart.load(std::memory_order_relaxed)));
        if (Clock::now() - start < fBound ||
            !fCalling.compare_exchange_strong(calling, &fTaken, std::memory_order_acq_rel))
            continue;
        std::string path = *calling;
        fPathCopied = true;
        hold.unlock();
        fChanged.notify_all();
        fStuck(path);
        return;
    }
}
