#include <Locker.h>

BLocker::BLocker() = default;

BLocker::BLocker(const char*) {}

BLocker::~BLocker() = default;

// The owner is taken and given back with one atomic operation each; the
// mutex and the condition are only for threads that have to wait. A waiter
// counts itself before it tries to take the lock, and the thread giving the
// lock back looks at that count after it has let go: one of the two always
// sees the other (both sequentially consistent), so no wake-up is lost.
bool BLocker::TryTake(std::thread::id self) {
    std::thread::id none;
    return fOwner.compare_exchange_strong(none, self);
}

bool BLocker::Lock() {
    std::thread::id self = std::this_thread::get_id();
    // Only this thread ever sets the owner to itself.
    if (fOwner.load(std::memory_order_relaxed) == self) {
        fCount++;
        return true;
    }
    if (!TryTake(self)) {
        std::unique_lock lock(fMutex);
        fWaiting++;
        fReleased.wait(lock, [&] { return TryTake(self); });
        fWaiting--;
    }
    fCount = 1;
    return true;
}

bool BLocker::LockUnless(const std::atomic<bool>& cancel) {
    std::thread::id self = std::this_thread::get_id();
    if (fOwner.load(std::memory_order_relaxed) == self) {
        fCount++;
        return true;
    }
    if (!TryTake(self)) {
        std::unique_lock lock(fMutex);
        fWaiting++;
        bool taken = false;
        fReleased.wait(lock, [&] { return cancel || (taken = TryTake(self)); });
        fWaiting--;
        if (!taken)
            return false;
    }
    fCount = 1;
    return true;
}

void BLocker::WakeWaiters() {
    std::lock_guard lock(fMutex);
    fReleased.notify_all();
}

void BLocker::Unlock() {
    if (fOwner.load(std::memory_order_relaxed) != std::this_thread::get_id() || fCount == 0)
        return;
    if (--fCount > 0)
        return;
    fOwner.store(std::thread::id());
    if (fWaiting.load() > 0) {
        std::lock_guard lock(fMutex);
        // All: a waiter that gives up (LockUnless) must not swallow the
        // wake-up.
        fReleased.notify_all();
    }
}

bool BLocker::IsLocked() const {
    return fOwner.load(std::memory_order_relaxed) == std::this_thread::get_id() && fCount > 0;
}
