// Where the events that leave the filter chain go: the JSON lines, the
// virtual input device of a grabbed desktop, or both.
#pragma once

#include <Message.h>

#include <linux/input.h>

#include <vector>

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
    // The input server is about to wait for input, or has ended: what the
    // sink gathered goes out now.
    virtual void Flush() {}
    // Whether it takes the records of devices that no filter sees
    // (Records); the sources only keep them for a sink that does.
    virtual bool TakesRecords() const { return false; }
    // The records of one report of a device that reach no filter (the
    // wheels, keys without a code, buttons but the three, switches, other
    // axes), in order: they go to the desktop as they came.
    virtual void Records(const std::vector<input_event>& /*records*/) {}
    // The pointer event that the input server passes next comes from the
    // device's relative motion (dx, dy), which put the pointer at where.
    virtual void PointerMovedBy(int32 /*dx*/, int32 /*dy*/, BPoint /*where*/) {}
    // The desktop's pointer is at where (the input server asked it), where
    // the input server's pointer goes next.
    virtual void DesktopPointerAt(BPoint /*where*/) {}
    // A descriptor to wait on for what the desktop tells the sink (the
    // LEDs it sets), or -1; ReadFeedback then appends the EV_LED records
    // that came.
    virtual int FeedbackFd() const { return -1; }
    virtual void ReadFeedback(std::vector<input_event>* /*leds*/) {}
    // True once the sink can take no more events; the input server then
    // stops.
    virtual bool Failed() const = 0;
};
