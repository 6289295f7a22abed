// The link between the platform's services and the input server running in
// this process: set_mouse_position and BScreen reach the input server only
// through it.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

class BMessage;

namespace BPrivate {

class InputServerLink {
public:
    virtual ~InputServerLink() = default;
    // Called from any thread: place the pointer and pass a B_MOUSE_MOVED at
    // that place through the filters, on the input server's thread, at once.
    virtual void MovePointerTo(int32 x, int32 y) = 0;
    // The main screen's frame, e.g. BRect(0, 0, 1023, 767).
    virtual BRect ScreenFrame() const = 0;
    // Called from any thread: pass event, which the link takes over,
    // through the filters on the input server's thread, soon. A link that
    // cannot deletes it and answers B_UNSUPPORTED, as this one does.
    virtual status_t EnqueueEvent(BMessage* event);
    // What the filters are asked to tell of how they handle events
    // (B_EXPLAIN_HANDLED, B_EXPLAIN_CONSIDERED); none here.
    virtual uint32 Explanations() const;
};

// Installed by the input server for the life of its run; NULL removes it.
// The link must outlive every call made through it.
void SetInputServerLink(InputServerLink* link);
InputServerLink* GetInputServerLink();

} // namespace BPrivate
