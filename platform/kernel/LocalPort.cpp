#include <LocalPort.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <unistd.h>

namespace BPrivate {

namespace {

std::atomic<void (*)(LocalPort*)> sChangeListener{nullptr};
std::atomic<void (*)(LocalPort*, bigtime_t)> sWaitServer{nullptr};

void NotifyChange(LocalPort* port) {
    if (void (*listener)(LocalPort*) = sChangeListener.load(std::memory_order_acquire))
        listener(port);
}

std::chrono::steady_clock::time_point ToTimePoint(bigtime_t when) {
    return std::chrono::steady_clock::time_point(std::chrono::microseconds(when));
}

} // namespace

bigtime_t PortDeadline(uint32 flags, bigtime_t timeout) {
    if ((flags & B_TIMEOUT) == 0 || timeout >= B_INFINITE_TIMEOUT)
        return B_INFINITE_TIMEOUT;
    bigtime_t now = system_time();
    timeout = std::max<bigtime_t>(timeout, 0);
    return timeout >= B_INFINITE_TIMEOUT - now ? B_INFINITE_TIMEOUT : now + timeout;
}

LocalPort::LocalPort(port_id id, int32 capacity, const char* name)
    : fId(id), fCapacity(capacity), fName(name) {}

void LocalPort::SetChangeListener(void (*listener)(LocalPort*)) {
    sChangeListener.store(listener, std::memory_order_release);
}

void LocalPort::SetWaitServer(void (*serve)(LocalPort*, bigtime_t)) {
    sWaitServer.store(serve, std::memory_order_release);
}

bool LocalPort::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                          bigtime_t deadline, const std::function<bool()>& ready) {
    while (!ready()) {
        if (deadline == B_INFINITE_TIMEOUT)
            condition.wait(lock);
        else if (system_time() >= deadline)
            return false;
        else
            condition.wait_until(lock, ToTimePoint(deadline));
    }
    return true;
}

status_t LocalPort::Put(int32 code, const void* buffer, size_t size, bigtime_t deadline,
                        team_id sender) {
    PortMessage message;
    message.code = code;
    message.sender = sender;
    if (size > 0)
        message.body.assign(static_cast<const char*>(buffer),
                            static_cast<const char*>(buffer) + size);

    std::unique_lock lock(fMutex);
    status_t status = WaitForRoomLocked(lock, deadline);
    if (status != B_OK)
        return status;
    fQueue.push_back(std::move(message));
    fPutCount++;
    // Readers and peekers wait on the same condition; wake them all.
    fNotEmpty.notify_all();
    lock.unlock();
    NotifyChange(this);
    return B_OK;
}

bool LocalPort::Ready() {
    std::lock_guard lock(fMutex);
    return ReadyLocked();
}

status_t LocalPort::WaitForMessage(std::unique_lock<std::mutex>& lock, bigtime_t deadline) {
    auto hasMessage = [this] { return ReadyLocked(); };
    void (*serve)(LocalPort*, bigtime_t) = sWaitServer.load(std::memory_order_acquire);
    if (serve != nullptr && !hasMessage() &&
        (deadline == B_INFINITE_TIMEOUT || system_time() < deadline)) {
        lock.unlock();
        serve(this, deadline);
        lock.lock();
    }
    bool ready = WaitUntil(lock, fNotEmpty, deadline, hasMessage);
    if (!ready)
        return B_TIMED_OUT;
    if (fDeleted || fQueue.empty())
        return B_BAD_PORT_ID;
    return B_OK;
}

status_t LocalPort::Take(PortMessage* message, bigtime_t deadline) {
    std::unique_lock lock(fMutex);
    status_t status = WaitForMessage(lock, deadline);
    if (status != B_OK)
        return status;
    *message = std::move(fQueue.front());
    fQueue.pop_front();
    fNotFull.notify_all();
    lock.unlock();
    NotifyChange(this);
    return B_OK;
}

ssize_t LocalPort::PeekSize(bigtime_t deadline) {
    std::unique_lock lock(fMutex);
    status_t status = WaitForMessage(lock, deadline);
    if (status != B_OK)
        return status;
    return ssize_t(fQueue.front().body.size());
}

status_t LocalPort::WaitForRoom(bigtime_t deadline) {
    std::unique_lock lock(fMutex);
    return WaitForRoomLocked(lock, deadline);
}

status_t LocalPort::WaitForRoomLocked(std::unique_lock<std::mutex>& lock, bigtime_t deadline) {
    bool ready = WaitUntil(lock, fNotFull, deadline, [this] {
        return fClosed || fDeleted || int32(fQueue.size()) < fCapacity;
    });
    if (!ready)
        return B_TIMED_OUT;
    if (fClosed || fDeleted)
        return B_BAD_PORT_ID;
    return B_OK;
}

ssize_t LocalPort::Count() {
    std::lock_guard lock(fMutex);
    if (fDeleted)
        return B_BAD_PORT_ID;
    return ssize_t(fQueue.size());
}

int64 LocalPort::PutCount() {
    std::lock_guard lock(fMutex);
    return fPutCount;
}

bool LocalPort::IsClosed() {
    std::lock_guard lock(fMutex);
    return fClosed || fDeleted;
}

void LocalPort::GetInfo(port_info* info, bool* closed) {
    std::lock_guard lock(fMutex);
    info->port = fId;
    info->team = getpid();
    memset(info->name, 0, sizeof(info->name));
    fName.copy(info->name, sizeof(info->name) - 1);
    info->capacity = fCapacity;
    info->queue_count = int32(fQueue.size());
    *closed = fClosed;
}

status_t LocalPort::Close() {
    {
        std::lock_guard lock(fMutex);
        if (fClosed || fDeleted)
            return B_BAD_PORT_ID;
        fClosed = true;
        fNotEmpty.notify_all();
        fNotFull.notify_all();
    }
    NotifyChange(this);
    return B_OK;
}

void LocalPort::Delete() {
    {
        std::lock_guard lock(fMutex);
        fDeleted = true;
        fQueue.clear();
        fNotEmpty.notify_all();
        fNotFull.notify_all();
    }
    NotifyChange(this);
}

} // namespace BPrivate
