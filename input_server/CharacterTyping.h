// Characters that no key of the keyboard layout types. A typing binding
// gives each one a keystroke of the key that types its placeholder (the
// blank key, for "é" on a US layout) with the character as its "bytes";
// pressing that key would type the wrong character. Such a character
// reaches the desktop through what the desktop offers for it, in this
// order: on an X server (DISPLAY set, outside a Wayland session), a spare
// keycode given the character's keysym for the keystroke; the input
// method's Unicode entry (Ctrl+Shift+U, the hex digits, a blank), when it
// is turned on; else nothing is typed for it, and the user is told once
// which character was left out and what to set up.
#pragma once

#include "KeyboardState.h"

#include <Message.h>
#include <XkbModule.h>

#include <linux/input-event-codes.h>

#include <set>
#include <vector>

class CharacterTyping {
public:
    // One keystroke on the desktop: a Linux key pressed and released with
    // exactly the modifiers of a modifier word.
    struct Keystroke {
        uint32 modifiers;
        uint16 linuxKey;
        // A spare key the X server was asked to give the character: the
        // device waits (kBorrowedWaitMs at most) for the server to see it
        // down, then up.
        bool borrowed = false;
    };

    // Keys that no keyboard layout puts a keysym on, so X servers leave
    // them without one: the virtual device has them for borrowing.
    static constexpr uint16 kSpareKeys[] = {KEY_KPJPCOMMA, KEY_MACRO, KEY_SETUP,    KEY_DELETEFILE,
                                            KEY_CLOSECD,   KEY_ISO,   KEY_MOVE,     KEY_EDIT,
                                            KEY_BASSBOOST, KEY_HP,    KEY_QUESTION, KEY_ALTERASE};

    static constexpr int32 kBorrowedWaitMs = 1000;

    struct Ways {
        // The input method takes Ctrl+Shift+U, hex digits and a blank
        // (IBus, GTK): --unicode-entry.
        bool unicodeEntry = false;
    };

    explicit CharacterTyping(Ways ways);
    // Gives the X server back every keycode borrowed.
    ~CharacterTyping();

    // The character a synthesized key event types that its key does not
    // (BPrivate::UntypedCharacter), its "key" found already (null when it
    // has none); -1 for an event its key types.
    int32 UntypedCharacter(const BMessage& event, const int32* key) const;

    // The keystrokes that type the character on the desktop; none when
    // nothing can (the user has then been told, once per character).
    std::vector<Keystroke> KeystrokesFor(int32 codePoint);
    // Waits, at most timeoutMs, until the X server has seen the key go
    // down (or up), and so every record written before it; false when
    // there is no X server to ask, or it did not see it in time.
    bool AwaitServer(uint16 linuxKey, bool down, int32 timeoutMs);
    // Locks the X server's keyboard to the first layout, the one the key
    // map describes, when another is locked; answers the one locked before
    // (for LockGroup), or -1 when nothing changed (one layout, no X server).
    int32 LockFirstGroup();
    void LockGroup(int32 group);
    // Gives the X server back the keycodes borrowed, once its clients have
    // had a moment to read the keys typed with them.
    void GiveBack();

    CharacterTyping(const CharacterTyping&) = delete;
    CharacterTyping& operator=(const CharacterTyping&) = delete;

private:
    // The X server to borrow keycodes of and to ask what it has seen,
    // connected on first need; null where there is none.
    XkbX11Typing* X11();
    bool UnicodeEntry(int32 codePoint, std::vector<Keystroke>* keystrokes) const;
    bool AddKeystroke(const char* character, uint32 modifiers,
                      std::vector<Keystroke>* keystrokes) const;
    void TellLeftOut(int32 codePoint);

    Ways fWays;
    const XkbModule* fModule = nullptr;
    XkbX11Typing* fX11 = nullptr;
    bool fX11Tried = false;
    KeyboardState fLayout;
    key_map* fMap = nullptr;
    char* fChars = nullptr;
    std::set<int32> fToldOf;
};
