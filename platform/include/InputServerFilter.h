// BInputServerFilter: the base of input filter add-ons. The input server
// loads an add-on, calls its exported instantiate_input_filter once, keeps
// the filter while InitCheck answers B_OK, and passes every input event
// through Filter on the input server's thread.
#pragma once

#include <SupportDefs.h>

class BList;
class BMessage;

enum filter_result {
    B_SKIP_MESSAGE = 0,
    B_DISPATCH_MESSAGE = 1,
};

class BInputServerFilter {
public:
    BInputServerFilter();
    virtual ~BInputServerFilter();

    // B_OK while the filter is usable; any other answer makes the input
    // server destroy it.
    virtual status_t InitCheck();

    // Called for every event, on the input server's thread. The filter may
    // change the event in place. Events it appends to outList are new heap
    // messages that belong to the input server from then on. Appended events
    // go on in place of the event, which itself goes on only when the answer
    // is B_DISPATCH_MESSAGE and nothing was appended.
    virtual filter_result Filter(BMessage* message, BList* outList);

    BInputServerFilter(const BInputServerFilter&) = delete;
    BInputServerFilter& operator=(const BInputServerFilter&) = delete;

private:
    virtual void ReservedInputServerFilter1();
    virtual void ReservedInputServerFilter2();
    virtual void ReservedInputServerFilter3();
    virtual void ReservedInputServerFilter4();
};

// From any thread: has the input server of this process pass event, a new
// heap message that it takes over, through its filters (from the first) on
// its own thread, soon, as it passes the events of input devices; it adds
// "when" to an event without one. A filter that must act when no input
// comes, at the end of a timer, gets its turn so. B_NO_INIT, the event
// deleted, where no input server runs in this process.
status_t enqueue_input_event(BMessage* event);

// The one function a filter add-on exports: a new filter, owned by the input
// server, or NULL.
extern "C" BInputServerFilter* instantiate_input_filter();
