#include "PointerState.h"

#include <AppDefs.h>

#include <cmath>

namespace {

// A press counts as the next click of a multiple click when it comes this
// soon after the previous press of the same button, this close to it.
constexpr bigtime_t kClickInterval = 500000;
constexpr float kClickDistance = 4;

} // namespace

PointerState::PointerState(BRect screen) : fScreen(screen) {}

std::unique_ptr<BMessage> PointerState::Event(uint32 code, bigtime_t when, uint32 modifiers) const {
    auto event = std::make_unique<BMessage>(code);
    event->AddInt64("when", when);
    event->AddPoint("where", fWhere);
    event->AddInt32("buttons", fButtons);
    event->AddInt32("modifiers", static_cast<int32>(modifiers));
    return event;
}

std::unique_ptr<BMessage> PointerState::MoveTo(BPoint where, bigtime_t when, uint32 modifiers) {
    where.ConstrainTo(fScreen);
    fWhere = where;
    return Event(B_MOUSE_MOVED, when, modifiers);
}

std::unique_ptr<BMessage> PointerState::Press(int32 button, bigtime_t when, uint32 modifiers) {
    bool continues = button == fLastPressButton && when - fLastPressTime <= kClickInterval &&
                     std::fabs(fWhere.x - fLastPressWhere.x) <= kClickDistance &&
                     std::fabs(fWhere.y - fLastPressWhere.y) <= kClickDistance;
    fClicks = continues ? fClicks + 1 : 1;
    fLastPressButton = button;
    fLastPressTime = when;
    fLastPressWhere = fWhere;
    fButtons |= button;
    auto event = Event(B_MOUSE_DOWN, when, modifiers);
    event->AddInt32("clicks", fClicks);
    return event;
}

std::unique_ptr<BMessage> PointerState::Release(int32 button, bigtime_t when, uint32 modifiers) {
    fButtons &= ~button;
    return Event(B_MOUSE_UP, when, modifiers);
}
