#include "MouseCommandActuator.h"

#include "DecimalNumbers.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>

MouseCommandActuator::MouseCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fWhichButtons(B_PRIMARY_MOUSE_BUTTON) {
    if (argc <= 1)
        return;
    fWhichButtons = 0;
    for (int32 i = 1; i < argc; i++) {
        switch (DecimalToInt32(argv[i])) {
        case 1:
            fWhichButtons |= B_PRIMARY_MOUSE_BUTTON;
            break;
        case 2:
            fWhichButtons |= B_SECONDARY_MOUSE_BUTTON;
            break;
        case 3:
            fWhichButtons |= B_TERTIARY_MOUSE_BUTTON;
            break;
        default:
            break;
        }
    }
}

MouseCommandActuator::MouseCommandActuator(BMessage* archive)
    : CommandActuator(archive), fWhichButtons(B_PRIMARY_MOUSE_BUTTON) {
    archive->FindInt32("buttons", &fWhichButtons);
}

MouseCommandActuator::~MouseCommandActuator() = default;

status_t MouseCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    into->AddInt32("buttons", fWhichButtons);
    return status;
}

void MouseCommandActuator::GenerateMouseButtonEvent(bool down, const BMessage* keyMsg,
                                                    BList* outEvents, BMessage* lastMouseMsg) {
    BMessage* event = new BMessage(*lastMouseMsg);
    event->what = down ? B_MOUSE_DOWN : B_MOUSE_UP;
    event->RemoveName("buttons");
    if (down)
        event->AddInt32("buttons", fWhichButtons);
    // Without a time of its own to follow, the event keeps the one it copied.
    int64 when;
    if (NextEventTime(keyMsg, outEvents, &when)) {
        event->RemoveName("when");
        event->AddInt64("when", when);
    }
    outEvents->AddItem(event);
}

MouseDownCommandActuator::MouseDownCommandActuator(int32 argc, char** argv)
    : MouseCommandActuator(argc, argv) {}

MouseDownCommandActuator::MouseDownCommandActuator(BMessage* archive)
    : MouseCommandActuator(archive) {}

MouseDownCommandActuator::~MouseDownCommandActuator() = default;

status_t MouseDownCommandActuator::Archive(BMessage* into, bool deep) const {
    return MouseCommandActuator::Archive(into, deep);
}

filter_result MouseDownCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents, void**,
                                                 BMessage* lastMouseMsg) {
    if (IsKeyDown(keyMsg))
        GenerateMouseButtonEvent(true, keyMsg, outEvents, lastMouseMsg);
    return B_DISPATCH_MESSAGE;
}

BArchivable* MouseDownCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MouseDownCommandActuator"))
        return NULL;
    return new MouseDownCommandActuator(archive);
}

MouseUpCommandActuator::MouseUpCommandActuator(int32 argc, char** argv)
    : MouseCommandActuator(argc, argv) {}

MouseUpCommandActuator::MouseUpCommandActuator(BMessage* archive) : MouseCommandActuator(archive) {}

MouseUpCommandActuator::~MouseUpCommandActuator() = default;

status_t MouseUpCommandActuator::Archive(BMessage* into, bool deep) const {
    return MouseCommandActuator::Archive(into, deep);
}

filter_result MouseUpCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents, void**,
                                               BMessage* lastMouseMsg) {
    if (IsKeyDown(keyMsg))
        GenerateMouseButtonEvent(false, keyMsg, outEvents, lastMouseMsg);
    return B_DISPATCH_MESSAGE;
}

BArchivable* MouseUpCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MouseUpCommandActuator"))
        return NULL;
    return new MouseUpCommandActuator(archive);
}

MouseButtonCommandActuator::MouseButtonCommandActuator(int32 argc, char** argv)
    : MouseCommandActuator(argc, argv), fPressed(false) {}

MouseButtonCommandActuator::MouseButtonCommandActuator(BMessage* archive)
    : MouseCommandActuator(archive), fPressed(false) {}

MouseButtonCommandActuator::~MouseButtonCommandActuator() = default;

status_t MouseButtonCommandActuator::Archive(BMessage* into, bool deep) const {
    return MouseCommandActuator::Archive(into, deep);
}

filter_result MouseButtonCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents, void**,
                                                   BMessage* lastMouseMsg) {
    bool down = IsKeyDown(keyMsg);
    if (down == fPressed)
        return B_SKIP_MESSAGE;
    GenerateMouseButtonEvent(down, keyMsg, outEvents, lastMouseMsg);
    fPressed = down;
    return B_DISPATCH_MESSAGE;
}

BArchivable* MouseButtonCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MouseButtonCommandActuator"))
        return NULL;
    return new MouseButtonCommandActuator(archive);
}
