// The input server's side of the platform link: set_mouse_position, from any
// thread, queues a request here and wakes the input server's loop, which
// carries it out on its own thread; BScreen reads the screen's frame here.
#pragma once

#include <InputServerLink.h>

#include <mutex>
#include <vector>

class PointerRequestLink : public BPrivate::InputServerLink {
public:
    // wakeFd is an eventfd that the input server's loop waits on.
    PointerRequestLink(BRect screen, int wakeFd);

    void MovePointerTo(int32 x, int32 y) override;
    BRect ScreenFrame() const override { return fScreen; }

    struct Request {
        int32 x;
        int32 y;
    };
    // Takes the oldest request not yet carried out; false when none waits.
    bool TakeRequest(Request* request);

private:
    const BRect fScreen;
    const int fWakeFd;
    std::mutex fLock;
    std::vector<Request> fRequests;
};
