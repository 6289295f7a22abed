// The pointer as the input server sees it: its place on the screen, the
// buttons held, and the click count, with the pointer events they produce.
#pragma once

#include <Message.h>
#include <Rect.h>

#include <memory>

class PointerState {
public:
    explicit PointerState(BRect screen);

    BPoint Where() const { return fWhere; }
    int32 Buttons() const { return fButtons; }

    // B_MOUSE_MOVED at where, held inside the screen.
    std::unique_ptr<BMessage> MoveTo(BPoint where, bigtime_t when, uint32 modifiers);
    // B_MOUSE_DOWN with the buttons held after pressing button, and its
    // click count; the caller makes sure the button is up.
    std::unique_ptr<BMessage> Press(int32 button, bigtime_t when, uint32 modifiers);
    // B_MOUSE_UP with the buttons still held; the caller makes sure the
    // button is down.
    std::unique_ptr<BMessage> Release(int32 button, bigtime_t when, uint32 modifiers);

private:
    std::unique_ptr<BMessage> Event(uint32 code, bigtime_t when, uint32 modifiers) const;

    BRect fScreen;
    BPoint fWhere;
    int32 fButtons = 0;
    // The last press, for counting clicks.
    int32 fLastPressButton = 0;
    bigtime_t fLastPressTime = 0;
    BPoint fLastPressWhere;
    int32 fClicks = 0;
};
