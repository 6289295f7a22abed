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

// What the input server of this process asks its filters to tell of how
// they handle events, for people finding out why a key did what it did:
// B_EXPLAIN_HANDLED, each rule (a hotkey binding, say) that handled an
// event; B_EXPLAIN_CONSIDERED, for a key's press, every rule of that key and
// whether its condition held. 0 where no input server runs, and by default.
enum {
    B_EXPLAIN_HANDLED = 0x1,
    B_EXPLAIN_CONSIDERED = 0x2,
};
uint32 filter_explanations();
// On the input server's thread, while an event is filtered: tells of one
// rule, in the input server's output before the events that leave the
// filters for it. considered: the rule was weighed, and held says whether
// its condition held; otherwise it handled the event.
void explain_filter_rule(const char* rule, bool considered, bool held);

// The one function a filter add-on exports: a new filter, owned by the input
// server, or NULL.
extern "C" BInputServerFilter* instantiate_input_filter();
