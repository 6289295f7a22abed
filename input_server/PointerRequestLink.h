// The input server's side of the platform link: set_mouse_position and
// enqueue_input_event, from any thread, queue a request here and wake the
// input server's loop, which carries it out on its own thread; BScreen reads
// the screen's frame here.
#pragma once

#include <InputServerLink.h>
#include <Message.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class PointerRequestLink : public BPrivate::InputServerLink {
public:
    // wakeFd is an eventfd that the input server's loop waits on.
    PointerRequestLink(BRect screen, int wakeFd);

    void MovePointerTo(int32 x, int32 y) override;
    BRect ScreenFrame() const override { return fScreen; }
    status_t EnqueueEvent(BMessage* event) override;
    uint32 Explanations() const override { return fExplanations; }
    // Before the filters are loaded.
    void SetExplanations(uint32 explanations) { fExplanations = explanations; }

    // A pointer move to (x, y), or an event to pass as it is.
    struct Request {
        int32 x = 0;
        int32 y = 0;
        std::unique_ptr<BMessage> event;
    };
    // Takes the oldest request not yet carried out; false when none waits.
    bool TakeRequest(Request* request);

private:
    void Queue(Request request);

    const BRect fScreen;
    const int fWakeFd;
    uint32 fExplanations = 0;
    std::mutex fLock;
    std::deque<Request> fRequests;
    // The requests' count, set under the lock: the loop asks for requests
    // after every key, and nearly always finds none, without taking it.
    std::atomic<size_t> fCount{0};
};
