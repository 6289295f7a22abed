// Where the events that leave the filter chain go: the JSON lines, the
// virtual input device of a grabbed desktop, or both.
#pragma once

#include <Message.h>

class EventSink {
public:
    virtual ~EventSink() = default;

    // One event that came out of the filter chain, in order, on the input
    // server's thread. synthesized: a filter made it; it is not the event
    // the input server passed in.
    virtual void Event(const BMessage& event, bool synthesized) = 0;
    // Every event that came out of one pass has been given (there may have
    // been none).
    virtual void PassEnded() {}
    // The wheel turned by these steps (x across, y up, as the device says).
    // The platform has no event for it, so it reaches no filter: it goes
    // to the desktop as it came.
    virtual void Wheel(int32 /*x*/, int32 /*y*/) {}
    // True once the sink can take no more events; the input server then
    // stops.
    virtual bool Failed() const = 0;
};
