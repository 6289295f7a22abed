// BLocker: a recursive mutual-exclusion lock.
#pragma once

#include <SupportDefs.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    ~BLocker();

    // Waits for the lock; the thread that holds it may take it again, and
    // must Unlock once per Lock. Always true here.
    bool Lock();
    // Gives up one level; ignored from a thread that does not hold it.
    void Unlock();
    // True when the lock is held by the calling thread.
    bool IsLocked() const;

    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

private:
    friend class BLooper;

    // Like Lock, but gives up (false) once cancel is true; a thread that
    // sets cancel calls WakeWaiters so that waiting threads see it.
    bool LockUnless(const std::atomic<bool>& cancel);
    void WakeWaiters();
    // Takes the lock if nobody holds it.
    bool TryTake(std::thread::id self);

    std::mutex fMutex;
    std::condition_variable fReleased;
    std::atomic<std::thread::id> fOwner;
    // Read and written by the owner only.
    int32 fCount = 0;
    std::atomic<int32> fWaiting = 0;
};
