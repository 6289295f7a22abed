// Characters that no key of the keyboard layout types. A typing binding
// gives each one a keystroke of the key that types its placeholder (the
// blank key, for "é" on a US layout) with the character as its "bytes";
// pressing that key would type the wrong character. Such a character
// reaches the desktop through what the desktop offers for it, in this
// order: the input method's Unicode entry (Ctrl+Shift+U, the hex digits,
// a blank), when it is turned on; else nothing is typed for it, and the
// user is told once which character was left out and what to set up.
#pragma once

#include "KeyboardState.h"

#include <Message.h>

#include <set>
#include <vector>

class CharacterTyping {
public:
    // One keystroke on the desktop: a Linux key pressed and released with
    // exactly the modifiers of a modifier word.
    struct Keystroke {
        uint32 modifiers;
        uint16 linuxKey;
    };

    struct Ways {
        // The input method takes Ctrl+Shift+U, hex digits and a blank
        // (IBus, GTK): --unicode-entry.
        bool unicodeEntry = false;
    };

    explicit CharacterTyping(Ways ways);

    // The character a synthesized key event types that its key does not:
    // its "bytes" are one character, and either it names no key, or the
    // character is beyond ASCII and its key does not give it with the
    // event's modifiers. -1 for any other event, which its key types.
    int32 UntypedCharacter(const BMessage& event) const;

    // The keystrokes that type the character on the desktop; none when
    // nothing can (the user has then been told, once per character).
    std::vector<Keystroke> KeystrokesFor(int32 codePoint);

    CharacterTyping(const CharacterTyping&) = delete;
    CharacterTyping& operator=(const CharacterTyping&) = delete;

private:
    bool UnicodeEntry(int32 codePoint, std::vector<Keystroke>* keystrokes) const;
    bool AddKeystroke(const char* character, uint32 modifiers,
                      std::vector<Keystroke>* keystrokes) const;
    void TellLeftOut(int32 codePoint);

    Ways fWays;
    KeyboardState fLayout;
    std::set<int32> fToldOf;
};
