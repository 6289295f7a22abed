// Key events for keys that nobody pressed, made as the input server makes
// them for keys that are: the press, repeat or release of a key under a
// modifier word, with the text the key map gives it, and for a modifier or
// lock key the modifiers-changed event after it. Also gives a passing key
// event the text of another modifier word. The key map is copied once, when
// the maker is made, so that no call on the input server's thread allocates
// for it.
#pragma once

#include <InterfaceDefs.h>
#include <SupportDefs.h>

class BList;
class BMessage;

class KeyEventMaker {
public:
    // Copies the current key map; without one no key has text or bits.
    KeyEventMaker();
    ~KeyEventMaker();

    // The modifier word's bits a modifier key stands for while held, side
    // included; 0 for other keys.
    uint32 ModifierBitsOf(int32 key) const;
    // The lock bit a lock key toggles as it goes down; 0 for other keys.
    uint32 LockBitOf(int32 key) const;

    // The modifier and lock keys by the names of the key map's own fields
    // ("LeftControl", "CapsLock", in any case), which the key name tables
    // lack: the key's code, or -1. And back: the name, or NULL.
    int32 FindModifierKey(const char* name) const;
    const char* ModifierKeyName(int32 key) const;

    // Appends the events of key going down (repeat 0: its press, else its
    // repeat-th auto-repeat) or up while modifiers are held, timed when, with
    // the key-state bitmap states (16 bytes; the key's own bit is set or
    // cleared to match). A modifier or lock key's press or release is
    // followed by B_MODIFIERS_CHANGED when it changes the word. Answers the
    // modifier word after them.
    uint32 AppendKeyEvents(BList* outEvents, int32 key, bool down, int32 repeat, uint32 modifiers,
                           int64 when, const uint8* states) const;
    // Gives a key event another modifier word: its "modifiers", and the
    // code, "byte" and "bytes" of its key's text under that word.
    void SetModifiers(BMessage* keyEvent, uint32 modifiers) const;

    KeyEventMaker(const KeyEventMaker&) = delete;
    KeyEventMaker& operator=(const KeyEventMaker&) = delete;

private:
    bool IsModifierKey(int32 key) const;
    // Sets what, "raw_char", "byte" and "bytes" for key under modifiers: a
    // key with text is mapped, one without (modifier keys among them) not.
    void SetText(BMessage* keyEvent, int32 key, bool down, uint32 modifiers) const;

    key_map* fMap = nullptr;
    char* fChars = nullptr;
};
