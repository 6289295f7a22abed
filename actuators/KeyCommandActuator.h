// The command that makes its key stand for another while it is held.
#pragma once

#include "CommandActuator.h"
#include "KeyEventMaker.h"
#include "KeyHolder.h"

// Its key's press presses the other key, with the modifiers it was given or
// else with the ones held; the key's repeats repeat it; its release releases
// it, whatever the modifiers are by then. The bound key itself, a lock key's
// state included, reaches nobody. While a modifier key is held through it,
// other keys come out with that modifier.
class KeyCommandActuator : public CommandActuator, public KeyHolder {
public:
    // The first word after the keyword names the key (a key name, or 0x and
    // hex digits); each further word gives modifiers, as the words of a
    // keystroke escape do ("con-shift", or "con" "shift"), and any further
    // word at all means exactly those, so "none" means none. Without one the
    // key is pressed with the modifiers held. A key that names nothing is
    // code 0, which presses nothing.
    KeyCommandActuator(int32 argc, char** argv);
    explicit KeyCommandActuator(BMessage* archive);
    // The key and the modifiers as the archive holds them (-1: the held ones).
    KeyCommandActuator(int32 key, int32 modifiers);
    ~KeyCommandActuator() override;

    // "key", then "modifiers" when they were given.
    status_t Archive(BMessage* into, bool deep = true) const override;
    // Swallows every event of its key. A key-down with no "key" (as a
    // command from the port sees) taps the other key.
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    bool HoldsKey() const override { return fDown; }
    uint32 HeldModifiers() const override;

    int32 GetKey() const { return fKey; }
    // -1: the modifiers held.
    int32 GetModifiers() const { return fModifiers; }

    static BArchivable* Instantiate(BMessage* archive);

    // The other key's press (repeat 0), repeat or release, timed after
    // keyMsg and what outEvents holds; keyMsg's key is cleared from the
    // key states. A modifier key does not repeat, as no keyboard's does.
    // *TapHold holds its key through these.
    void Press(const BMessage* keyMsg, int32 repeat, BList* outEvents);
    void Release(const BMessage* keyMsg, BList* outEvents);

private:
    // First, since the key's name is looked up in it.
    KeyEventMaker fMaker;
    int32 fKey;
    int32 fModifiers;
    // The state of the other key as this made it. Not archived: a rebuilt
    // object starts released.
    bool fDown = false;
    int32 fRepeats = 0;
};
