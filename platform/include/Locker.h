// BLocker: a recursive mutual-exclusion lock.
#pragma once

#include <SupportDefs.h>

#include <mutex>

class BLocker {
public:
    BLocker();
    explicit BLocker(const char* name);
    ~BLocker();

    // True when the lock is held by the calling thread.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    BLocker(const BLocker&) = delete;
    BLocker& operator=(const BLocker&) = delete;

private:
    std::recursive_mutex fMutex;
};
