// Watches the filters' calls while the devices are taken. A filter that
// never returns holds up every key, the panic chord's too, since the chord
// is read on the thread that is stuck in the filter; so a thread of the
// watchdog's own looks at the call in progress, and once one has not
// returned within the bound it tells the owner, which ends the process.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class FilterWatchdog {
public:
    using Clock = std::chrono::steady_clock;
    // Called on the watchdog's thread with the stuck filter's path, at most
    // once; it must end the process, since the call never returns.
    using Stuck = std::function<void(const std::string& filter)>;

    // Starts the thread.
    FilterWatchdog(Clock::duration bound, Stuck stuck);
    // Stops the thread.
    ~FilterWatchdog();

    // On the thread that calls the filters: the call of the filter of the
    // add-on at path begins, or has returned. path is read only until the
    // call returns.
    void CallStarted(const std::string& path);
    void CallEnded();

    FilterWatchdog(const FilterWatchdog&) = delete;
    FilterWatchdog& operator=(const FilterWatchdog&) = delete;

private:
    void Watch();

    const Clock::duration fBound;
    const Stuck fStuck;
    // The calls themselves take no lock, on every key: the path while a
    // call runs, and when it began. The watchdog takes a call it finds
    // stuck by putting fTaken in its place; the call, should it return
    // then, waits for the path to have been copied (fPathCopied).
    std::atomic<const std::string*> fCalling{nullptr};
    std::atomic<Clock::rep> fStart{0};
    const std::string fTaken;
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fStopping = false;
    bool fPathCopied = false;
    std::thread fThread;
};
