// Shows each rule of the filter chain on its own key (raw codes of the
// built-in layout): "a" is swallowed, "b" is replaced by two appended
// events, "c" is answered skip with one appended event, "e" lists a new
// event, NULL and the event itself, then both again. On key down, F5
// starts a thread that asks for a pointer move while the input server
// waits for input; F6 asks for one during Filter itself. After F8 the
// filter's InitCheck fails. F9 is replaced by an event that carries the
// main screen's frame, and F10 beeps. F7 prints on standard output, as
// add-ons do, a text with no line end.
#include <AppDefs.h>
#include <Beep.h>
#include <InputServerFilter.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>
#include <Screen.h>

#include <cstdio>
#include <thread>

namespace {

constexpr int32 kSwallowedKey = 0x3c;   // a
constexpr int32 kReplacedKey = 0x50;    // b
constexpr int32 kSkippedKey = 0x4e;     // c
constexpr int32 kListedTwiceKey = 0x29; // e
constexpr int32 kThreadKey = 0x06;      // F5
constexpr int32 kFilterKey = 0x07;      // F6
constexpr int32 kChatterKey = 0x08;     // F7
constexpr int32 kBreakKey = 0x09;       // F8
constexpr int32 kScreenKey = 0x0a;      // F9
constexpr int32 kBeepKey = 0x0b;        // F10

BMessage* Appended(uint32 what, int32 key) {
    auto* event = new BMessage(what);
    event->AddInt32("from", key);
    return event;
}

class ChainTestFilter : public BInputServerFilter {
public:
    ~ChainTestFilter() override {
        if (fMover.joinable())
            fMover.join();
    }

    status_t InitCheck() override { return fBroken ? B_ERROR : B_OK; }

    filter_result Filter(BMessage* message, BList* outList) override {
        int32 key = -1;
        if (message->FindInt32("key", &key) != B_OK)
            return B_DISPATCH_MESSAGE;
        bool down = message->what == B_KEY_DOWN;
        switch (key) {
        case kSwallowedKey:
            return B_SKIP_MESSAGE;
        case kReplacedKey:
            outList->AddItem(Appended('Apn1', key));
            outList->AddItem(Appended('Apn2', key));
            return B_DISPATCH_MESSAGE;
        case kSkippedKey:
            outList->AddItem(Appended('Apn3', key));
            return B_SKIP_MESSAGE;
        case kListedTwiceKey: {
            BMessage* appended = Appended('Apn4', key);
            for (void* item : {static_cast<void*>(appended), static_cast<void*>(nullptr),
                               static_cast<void*>(message)})
                outList->AddItem(item);
            outList->AddItem(appended);
            outList->AddItem(message);
            return B_DISPATCH_MESSAGE;
        }
        case kThreadKey:
            if (down && !fMover.joinable())
                fMover = std::thread([] { set_mouse_position(100, 200); });
            return B_DISPATCH_MESSAGE;
        case kFilterKey:
            if (down)
                set_mouse_position(300, 400);
            return B_DISPATCH_MESSAGE;
        case kChatterKey:
            if (down) {
                std::fputs("ChainTestFilter chatter", stdout);
                std::fflush(stdout);
            }
            return B_DISPATCH_MESSAGE;
        case kBreakKey:
            fBroken = true;
            return B_DISPATCH_MESSAGE;
        case kScreenKey:
            if (down) {
                BMessage* screen = Appended('Scrn', key);
                screen->AddRect("frame", BScreen(B_MAIN_SCREEN_ID).Frame());
                outList->AddItem(screen);
            }
            return B_DISPATCH_MESSAGE;
        case kBeepKey:
            if (down)
                beep();
            return B_DISPATCH_MESSAGE;
        default:
            return B_DISPATCH_MESSAGE;
        }
    }

private:
    std::thread fMover;
    bool fBroken = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
    return new ChainTestFilter();
}
