// Commands that take their key over while it is held (*Key, *TapHold). The
// hotkey map gives such a command every later event of the key whose press
// it took, the repeats and the release, whatever the modifiers are by then,
// and tells it of other keys pressed and of time passing meanwhile. While it
// holds its key, the map also adds the modifier bits it stands for to every
// other event, so that other keys come out with them applied.
#pragma once

#include <SupportDefs.h>

class BList;
class BMessage;

class KeyHolder {
public:
    virtual ~KeyHolder() = default;

    // After its KeyEvent: whether it holds the key whose events it was
    // given, so that the key's later events must come to it.
    virtual bool HoldsKey() const = 0;
    // The modifier word's bits that it adds to every other event while it
    // holds its key; 0 for none.
    virtual uint32 HeldModifiers() const = 0;
    // Another key goes down while it holds its key. Events it appends go
    // before that key's press, which keyMsg is.
    virtual void OtherKeyPressed(const BMessage* /*keyMsg*/, BList* /*outEvents*/) {}
    // The time, on the events' clock ("when"), at which it wants TimePassed;
    // -1 for none.
    virtual int64 Deadline() const { return -1; }
    // The events' clock has reached now; event is the one being filtered.
    virtual void TimePassed(int64 /*now*/, const BMessage* /*event*/, BList* /*outEvents*/) {}
};
