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
    }
    uint64_t one = 1;
    // The eventfd only counts wake-ups; a full counter still wakes the loop.
    [[maybe_unused]] ssize_t written = write(fWakeFd, &one, sizeof one);
}

bool PointerRequestLink::TakeRequest(Request* request) {
    std::lock_guard<std::mutex> hold(fLock);
    if (fRequests.empty())
        return false;
    *request = std::move(fRequests.front());
    fRequests.pop_front();
    return true;
}
