// The mouse button commands. They never touch a device: each appends a
// button event, a copy of the last pointer event the hotkey map remembers,
// to the outgoing list of the key event that triggered it.
#pragma once

#include "CommandActuator.h"

// The base of the button commands: the mask of buttons they press. It has no
// Instantiate and keeps the base's KeyEvent.
class MouseCommandActuator : public CommandActuator {
public:
    // The arguments after the keyword are button numbers: 1, 2 and 3 add the
    // primary, secondary and tertiary button, anything else adds nothing.
    // Without arguments the mask is the primary button.
    MouseCommandActuator(int32 argc, char** argv);
    explicit MouseCommandActuator(BMessage* archive);
    ~MouseCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;

    int32 GetWhichButtons() const { return fWhichButtons; }

protected:
    // Appends a B_MOUSE_DOWN (carrying the mask as "buttons") or a
    // B_MOUSE_UP (with no "buttons") made from lastMouseMsg, timed one
    // microsecond after the event before it. lastMouseMsg is not changed.
    void GenerateMouseButtonEvent(bool down, const BMessage* keyMsg, BList* outEvents,
                                  BMessage* lastMouseMsg);

private:
    int32 fWhichButtons;
};

// Presses the buttons on every key-down, and lets every key event pass.
class MouseDownCommandActuator : public MouseCommandActuator {
public:
    MouseDownCommandActuator(int32 argc, char** argv);
    explicit MouseDownCommandActuator(BMessage* archive);
    ~MouseDownCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);
};

// Releases the buttons on every key-down (the press of the hotkey, not its
// release), and lets every key event pass.
class MouseUpCommandActuator : public MouseCommandActuator {
public:
    MouseUpCommandActuator(int32 argc, char** argv);
    explicit MouseUpCommandActuator(BMessage* archive);
    ~MouseUpCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);
};

// Holds the buttons down while the key is held: one press when the key goes
// down, one release when it comes up. Events that change nothing (the
// key's auto-repeats, a release with no press before it) are swallowed.
class MouseButtonCommandActuator : public MouseCommandActuator {
public:
    MouseButtonCommandActuator(int32 argc, char** argv);
    explicit MouseButtonCommandActuator(BMessage* archive);
    ~MouseButtonCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    // True while the last event this object made was a press. Not archived:
    // a rebuilt object starts released.
    bool fPressed;
};
