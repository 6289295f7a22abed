// The watchdog of the filters' calls, on its own: calls that return are
// never reported, however many; a call that does not return is reported
// once, by its own path, and may still return after that.
#include "FilterWatchdog.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the watchdog reported, waited for with a deadline.
class Reports {
public:
    void Add(const std::string& path) {
        {
            std::lock_guard<std::mutex> hold(fLock);
            fPaths.push_back(path);
        }
        fAdded.notify_all();
    }
    std::vector<std::string> WaitForOne() {
        std::unique_lock<std::mutex> hold(fLock);
        fAdded.wait_for(hold, 30s, [this] { return !fPaths.empty(); });
        return fPaths;
    }

private:
    std::mutex fLock;
    std::condition_variable fAdded;
    std::vector<std::string> fPaths;
};

TEST(FilterWatchdog, OnlyTheCallThatDoesNotReturnIsReportedAndItMayReturnAfterwards) {
    constexpr auto kBound = 200ms;
    Reports reports;
    std::vector<std::string> seen;
    {
        FilterWatchdog watchdog(kBound, [&reports](const std::string& path) { reports.Add(path); });
        // Calls that return well within the bound, one after the other
        // through several of the watchdog's looks, which mostly fall in one.
        const std::string quick = "/quick/filter";
        for (auto end = FilterWatchdog::Clock::now() + 3 * kBound;
             FilterWatchdog::Clock::now() < end;) {
            watchdog.CallStarted(quick);
            std::this_thread::yield();
            watchdog.CallEnded();
        }
        {
            // The path of the stuck call is gone once it has returned.
            const std::string stuck = "/stuck/filter";
            watchdog.CallStarted(stuck);
            seen = reports.WaitForOne();
            watchdog.CallEnded();
        }
        // A later call meets a watchdog that has done its work.
        const std::string later = "/later/filter";
        watchdog.CallStarted(later);
        watchdog.CallEnded();
    }
    EXPECT_EQ(seen, std::vector<std::string>{"/stuck/filter"});
}

} // namespace
