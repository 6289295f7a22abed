#include <Locker.h>

BLocker::BLocker() = default;

BLocker::BLocker(const char*) {}

BLocker::~BLocker() = default;

bool BLocker::Lock() {
    std::unique_lock lock(fMutex);
    std::thread::id self = std::this_thread::get_id();
    if (fCount > 0 && fOwner == self) {
        fCount++;
        return true;
    }
    fReleased.wait(lock, [this] { return fCount == 0; });
    fOwner = self;
    fCount = 1;
    return true;
}

bool BLocker::LockUnless(const std::atomic<bool>& cancel) {
    std::unique_lock lock(fMutex);
    std::thread::id self = std::this_thread::get_id();
    if (fCount > 0 && fOwner == self) {
        fCount++;
        return true;
    }
    fReleased.wait(lock, [&] { return fCount == 0 || cancel; });
    if (cancel)
        return false;
    fOwner = self;
    fCount = 1;
    return true;
}

void BLocker::WakeWaiters() {
    std::lock_guard lock(fMutex);
    fReleased.notify_all();
}

void BLocker::Unlock() {
    std::lock_guard lock(fMutex);
    if (fCount == 0 || fOwner != std::this_thread::get_id())
        return;
    if (--fCount == 0) {
        fOwner = std::thread::id();
        // All: a waiter that gives up (LockUnless) must not swallow the wake-up.
        fReleased.notify_all();
    }
}

bool BLocker::IsLocked() const {
    std::lock_guard lock(fMutex);
    return fCount > 0 && fOwner == std::this_thread::get_id();
}
