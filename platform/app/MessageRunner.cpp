// The runners of a process share one sending thread. It sleeps until the
// earliest runner is due, sends outside the lock, and a runner being
// deleted waits for a send of its own in progress, so that nothing is sent
// for it once its destructor has returned.
#include <MessageRunner.h>

#include <OS.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace BPrivate {

struct RunnerEntry {
    BMessenger target;
    BMessage message;
    bigtime_t interval = 0;
    int32 count = 0;
    bigtime_t due = 0;
    bool sending = false;
};

namespace {

class RunnerThread {
public:
    void Add(const std::shared_ptr<RunnerEntry>& entry) {
        std::lock_guard hold(fLock);
        fEntries.push_back(entry);
        if (!fThread.joinable())
            fThread = std::thread(&RunnerThread::Loop, this);
        fChanged.notify_all();
    }

    void Remove(const std::shared_ptr<RunnerEntry>& entry) {
        std::unique_lock hold(fLock);
        fChanged.wait(hold, [&] { return !entry->sending; });
        fEntries.erase(std::remove(fEntries.begin(), fEntries.end(), entry), fEntries.end());
    }

    // Changes an entry under the lock and wakes the thread to look again.
    template <class Change> void Update(const std::shared_ptr<RunnerEntry>& entry, Change change) {
        std::lock_guard hold(fLock);
        change(*entry);
        fChanged.notify_all();
    }

    template <class Read> void Inspect(const std::shared_ptr<RunnerEntry>& entry, Read read) {
        std::lock_guard hold(fLock);
        read(*entry);
    }

private:
    void Loop() {
        std::unique_lock hold(fLock);
        while (true) {
            std::shared_ptr<RunnerEntry> next;
            for (const auto& entry : fEntries) {
                if (entry->count != 0 && (next == nullptr || entry->due < next->due))
                    next = entry;
            }
            if (next == nullptr) {
                fChanged.wait(hold);
                continue;
            }
            const bigtime_t now = system_time();
            if (next->due > now) {
                fChanged.wait_for(hold, std::chrono::microseconds(next->due - now));
                continue;
            }
            next->sending = true;
            if (next->count > 0)
                next->count--;
            next->due = now + next->interval;
            hold.unlock();
            // A full queue drops the copy: the thread serves every runner.
            next->target.SendMessage(&next->message, nullptr, 0);
            hold.lock();
            next->sending = false;
            fChanged.notify_all();
        }
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::shared_ptr<RunnerEntry>> fEntries;
    std::thread fThread;
};

// Never destroyed, and its thread never joined: runners may be deleted
// while the process exits.
RunnerThread& TheRunnerThread() {
    static RunnerThread* thread = new RunnerThread;
    return *thread;
}

} // namespace

} // namespace BPrivate

BMessageRunner::BMessageRunner(BMessenger target, const BMessage* message, bigtime_t interval,
                               int32 count)
    : fStatus(B_BAD_VALUE) {
    if (message == nullptr || interval < 1 || count == 0)
        return;
    fEntry = std::make_shared<BPrivate::RunnerEntry>();
    fEntry->target = target;
    fEntry->message = *message;
    fEntry->interval = interval;
    fEntry->count = count;
    fEntry->due = system_time() + interval;
    BPrivate::TheRunnerThread().Add(fEntry);
    fStatus = B_OK;
}

BMessageRunner::BMessageRunner(BMessenger target, const BMessage& message, bigtime_t interval,
                               int32 count)
    : BMessageRunner(target, &message, interval, count) {}

BMessageRunner::~BMessageRunner() {
    if (fEntry != nullptr)
        BPrivate::TheRunnerThread().Remove(fEntry);
}

status_t BMessageRunner::SetInterval(bigtime_t interval) {
    if (fEntry == nullptr)
        return B_NO_INIT;
    if (interval < 1)
        return B_BAD_VALUE;
    BPrivate::TheRunnerThread().Update(fEntry, [interval](BPrivate::RunnerEntry& entry) {
        entry.interval = interval;
        entry.due = system_time() + interval;
    });
    return B_OK;
}

status_t BMessageRunner::SetCount(int32 count) {
    if (fEntry == nullptr)
        return B_NO_INIT;
    BPrivate::TheRunnerThread().Update(
        fEntry, [count](BPrivate::RunnerEntry& entry) { entry.count = count; });
    return B_OK;
}

status_t BMessageRunner::GetInfo(bigtime_t* interval, int32* count) const {
    if (fEntry == nullptr)
        return B_NO_INIT;
    BPrivate::TheRunnerThread().Inspect(fEntry, [&](const BPrivate::RunnerEntry& entry) {
        if (interval != nullptr)
            *interval = entry.interval;
        if (count != nullptr)
            *count = entry.count;
    });
    return B_OK;
}
