#include "MoveMouseCommandActuator.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>
#include <Rect.h>
#include <Screen.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The characters a number of a coordinate argument is made of; a "+" is not
// one, so 25%+10 reads as 25% and 10 pixels.
bool IsNumeric(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-';
}

BRect MainScreenFrame() {
    return BScreen(B_MAIN_SCREEN_ID).Frame();
}

} // namespace

MoveMouseCommandActuator::MoveMouseCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fXPercent(0), fYPercent(0), fXPixels(0), fYPixels(0) {
    if (argc > 1)
        ParseArg(argv[1], fXPercent, fXPixels);
    if (argc > 2)
        ParseArg(argv[2], fYPercent, fYPixels);
}

MoveMouseCommandActuator::MoveMouseCommandActuator(BMessage* archive)
    : CommandActuator(archive), fXPercent(0), fYPercent(0), fXPixels(0), fYPixels(0) {
    archive->FindFloat("xPercent", &fXPercent);
    archive->FindFloat("yPercent", &fYPercent);
    archive->FindFloat("xPixels", &fXPixels);
    archive->FindFloat("yPixels", &fYPixels);
}

MoveMouseCommandActuator::~MoveMouseCommandActuator() = default;

status_t MoveMouseCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    into->AddFloat("xPercent", fXPercent);
    into->AddFloat("yPercent", fYPercent);
    into->AddFloat("xPixels", fXPixels);
    into->AddFloat("yPixels", fYPixels);
    return status;
}

void MoveMouseCommandActuator::ParseArg(const char* text, float& percent, float& pixels) const {
    // The share is blanked out once read, so that the pixel count is the
    // first number of what is left.
    std::string copy(text);
    char* start = copy.data();
    if (char* sign = std::strchr(start, '%')) {
        char* number = sign;
        while (number > start && IsNumeric(number[-1]))
            number--;
        percent = float(std::atof(number) / 100.0);
        std::memset(number, ' ', size_t(sign - number) + 1);
    }
    char* digits = start;
    while (*digits != '\0' && !IsNumeric(*digits))
        digits++;
    pixels = float(std::atof(digits));
}

void MoveMouseCommandActuator::CalculateCoords(float& x, float& y) const {
    BRect frame = MainScreenFrame();
    x = frame.Width() * fXPercent + fXPixels;
    y = frame.Height() * fYPercent + fYPixels;
}

BMessage* MoveMouseCommandActuator::CreateMouseMovedMessage(const BMessage* keyMsg, BPoint where,
                                                            BList* outEvents) const {
    BRect frame = MainScreenFrame();
    // A coordinate that is no number has no nearest place on the screen; it
    // goes to the left or top edge, as the lowest numbers do.
    if (std::isnan(where.x))
        where.x = frame.left;
    if (std::isnan(where.y))
        where.y = frame.top;
    where.ConstrainTo(frame);

    BMessage* event = new BMessage(B_MOUSE_MOVED);
    event->AddPoint("where", where);
    int32 buttons = 0;
    keyMsg->FindInt32("buttons", &buttons);
    event->AddInt32("buttons", buttons != 0 ? buttons : int32(B_PRIMARY_MOUSE_BUTTON));
    int64 when;
    if (NextEventTime(keyMsg, outEvents, &when))
        event->AddInt64("when", when);
    return event;
}

void MoveMouseCommandActuator::MoveTo(BPoint where, const BMessage* keyMsg, BList* outEvents,
                                      BMessage* lastMouseMsg) const {
    BMessage* event = CreateMouseMovedMessage(keyMsg, where, outEvents);
    *lastMouseMsg = *event;
    outEvents->AddItem(event);
}

MoveMouseToCommandActuator::MoveMouseToCommandActuator(int32 argc, char** argv)
    : MoveMouseCommandActuator(argc, argv) {}

MoveMouseToCommandActuator::MoveMouseToCommandActuator(BMessage* archive)
    : MoveMouseCommandActuator(archive) {}

MoveMouseToCommandActuator::~MoveMouseToCommandActuator() = default;

status_t MoveMouseToCommandActuator::Archive(BMessage* into, bool deep) const {
    return MoveMouseCommandActuator::Archive(into, deep);
}

filter_result MoveMouseToCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents, void**,
                                                   BMessage* lastMouseMsg) {
    if (!IsKeyDown(keyMsg))
        return B_SKIP_MESSAGE;
    float x, y;
    CalculateCoords(x, y);
    MoveTo(BPoint(x, y), keyMsg, outEvents, lastMouseMsg);
    return B_DISPATCH_MESSAGE;
}

BArchivable* MoveMouseToCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MoveMouseToCommandActuator"))
        return NULL;
    return new MoveMouseToCommandActuator(archive);
}

MoveMouseByCommandActuator::MoveMouseByCommandActuator(int32 argc, char** argv)
    : MoveMouseCommandActuator(argc, argv) {}

MoveMouseByCommandActuator::MoveMouseByCommandActuator(BMessage* archive)
    : MoveMouseCommandActuator(archive) {}

MoveMouseByCommandActuator::~MoveMouseByCommandActuator() = default;

status_t MoveMouseByCommandActuator::Archive(BMessage* into, bool deep) const {
    return MoveMouseCommandActuator::Archive(into, deep);
}

filter_result MoveMouseByCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents, void**,
                                                   BMessage* lastMouseMsg) {
    if (!IsKeyDown(keyMsg))
        return B_SKIP_MESSAGE;
    BPoint where;
    if (lastMouseMsg->FindPoint("where", &where) != B_OK)
        return B_SKIP_MESSAGE;
    float dx, dy;
    CalculateCoords(dx, dy);
    MoveTo(where + BPoint(dx, dy), keyMsg, outEvents, lastMouseMsg);
    return B_DISPATCH_MESSAGE;
}

BArchivable* MoveMouseByCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MoveMouseByCommandActuator"))
        return NULL;
    return new MoveMouseByCommandActuator(archive);
}
