// The pointer move commands. They never touch a device: on a key-down each
// appends one B_MOUSE_MOVED to the outgoing list and makes it the hotkey
// map's remembered pointer event, so that a command after it starts from the
// new place before the input server has delivered anything.
#pragma once

#include "CommandActuator.h"

#include <Point.h>

// The base of the movers: a share of the main screen's size plus a number of
// pixels, for each axis. It has no Instantiate and keeps the base's
// KeyEvent.
class MoveMouseCommandActuator : public CommandActuator {
public:
    // argv[1] is the horizontal argument and argv[2] the vertical one, each
    // a share such as 50% and a pixel count such as -10, in either order
    // (100%-10, 10+25%); a missing part or argument counts as 0.
    MoveMouseCommandActuator(int32 argc, char** argv);
    explicit MoveMouseCommandActuator(BMessage* archive);
    ~MoveMouseCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;

    // Reads one argument: the number right before the first "%", over 100,
    // into percent (left alone when there is no "%"), and the first number
    // of the rest into pixels (0 when there is none). A "+" is no part of a
    // number, a "-" is.
    void ParseArg(const char* text, float& percent, float& pixels) const;
    // The place or offset the members describe on the main screen, in
    // floating point and not yet held inside it.
    void CalculateCoords(float& x, float& y) const;
    // A new B_MOUSE_MOVED at where, held inside the main screen, with the
    // key event's buttons (the primary one when it has none) and a "when"
    // one microsecond after the event before it. The caller owns it.
    BMessage* CreateMouseMovedMessage(const BMessage* keyMsg, BPoint where, BList* outEvents) const;

protected:
    // Appends a move to where and makes it the remembered pointer event.
    void MoveTo(BPoint where, const BMessage* keyMsg, BList* outEvents,
                BMessage* lastMouseMsg) const;

private:
    float fXPercent;
    float fYPercent;
    float fXPixels;
    float fYPixels;
};

// Moves the pointer to a place on the main screen, measured from its top
// left corner.
class MoveMouseToCommandActuator : public MoveMouseCommandActuator {
public:
    MoveMouseToCommandActuator(int32 argc, char** argv);
    explicit MoveMouseToCommandActuator(BMessage* archive);
    ~MoveMouseToCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);
};

// Moves the pointer by an offset from where it was last seen; a share here is
// a distance of that share of the screen's size. Nothing moves before a
// pointer position has been seen.
class MoveMouseByCommandActuator : public MoveMouseCommandActuator {
public:
    MoveMouseByCommandActuator(int32 argc, char** argv);
    explicit MoveMouseByCommandActuator(BMessage* archive);
    ~MoveMouseByCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);
};
