#include "PointerRequestLink.h"

#include <cstdint>
#include <unistd.h>

PointerRequestLink::PointerRequestLink(BRect screen, int wakeFd)
    : fScreen(screen), fWakeFd(wakeFd) {}

void PointerRequestLink::MovePointerTo(int32 x, int32 y) {
    Queue(Request{x, y, nullptr});
}

status_t PointerRequestLink::EnqueueEvent(BMessage* event) {
    Queue(Request{0, 0, std::unique_ptr<BMessage>(event)});
    return B_OK;
}

void PointerRequestLink::Queue(Request request) {
    {
        std::lock_guard<std::mutex> hold(fLock);
        fRequests.push_back(std::move(request));
        fCount.store(fRequests.size(), std::memory_order_release);
    }
    uint64_t one = 1;
    // The eventfd only counts wake-ups; a full counter still wakes the loop.
    [[maybe_unused]] ssize_t written = write(fWakeFd, &one, sizeof one);
}

// One queued meanwhile is taken on the wake-up its Queue writes.
bool PointerRequestLink::TakeRequest(Request* request) {
    if (fCount.load(std::memory_order_acquire) == 0)
        return false;
    std::lock_guard<std::mutex> hold(fLock);
    if (fRequests.empty())
        return false;
    *request = std::move(fRequests.front());
    fRequests.pop_front();
    fCount.store(fRequests.size(), std::memory_order_release);
    return true;
}
