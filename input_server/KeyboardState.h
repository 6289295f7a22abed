// The keyboard as the input server sees it: which keys are held, the
// modifier word, and the key events that pressing and releasing keys
// produces through the current key map.
#pragma once

#include "EventClock.h"

#include <InterfaceDefs.h>
#include <Message.h>

#include <array>
#include <bitset>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KeyboardState {
public:
    using Events = std::vector<std::unique_ptr<BMessage>>;

    KeyboardState();
    ~KeyboardState();

    // The raw code of a key given by name ("a", "!", "Tab", "F1",
    // "LeftShift", "VolumeUp": case does not matter for names longer than
    // one character) or as a raw code ("0x26"); -1 when there is none.
    int32 FindKey(std::string_view name) const;
    // Every name FindKey knows key by, the one to show first; empty for a
    // key that has none.
    std::vector<std::string> Names(uint8 key) const;

    bool IsDown(uint8 key) const;
    bool IsModifierKey(uint8 key) const;
    uint32 Modifiers() const { return fModifiers; }
    uint8 LeftShiftKey() const;
    // The modifier word's bits that key stands for while held, its side's
    // bit included (B_SHIFT_KEY | B_LEFT_SHIFT_KEY for the left shift key);
    // 0 for a key that is no modifier key (lock keys included).
    uint32 ModifierBitsOf(uint8 key) const;

    // The events of one press or release: B_KEY_DOWN/UP for a key with text
    // (B_UNMAPPED_KEY_DOWN/UP for one without), and for a modifier key an
    // unmapped key event followed by B_MODIFIERS_CHANGED when the modifier
    // word changed. The caller makes sure the key is up (Press) or down
    // (Release).
    Events Press(uint8 key, EventClock& clock);
    Events Release(uint8 key, EventClock& clock);
    // The key-down event of the repeat-th auto-repeat of a held key.
    std::unique_ptr<BMessage> Repeat(uint8 key, int32 repeat, EventClock& clock) const;

    // The key that types character (one UTF-8 character) with the current
    // modifiers, or with shift added (*addShift); false when no key does.
    bool FindKeyForCharacter(std::string_view character, uint8* key, bool* addShift) const;

    KeyboardState(const KeyboardState&) = delete;
    KeyboardState& operator=(const KeyboardState&) = delete;

private:
    std::string TextOf(uint8 key, uint32 modifiers) const;
    // The key whose text, unshifted or shifted, is text; -1 for none.
    int32 KeyTyping(std::string_view text) const;
    std::string TableText(const int32* table, uint8 key) const;
    // The same without a copy, valid while this lives.
    std::string_view TableView(const int32* table, uint8 key) const;
    uint32 LockBitOf(uint8 key) const;
    void SetState(uint8 key, bool down);
    void UpdateHeldModifiers();
    std::unique_ptr<BMessage> KeyEvent(uint32 code, uint8 key, bigtime_t when) const;
    std::unique_ptr<BMessage> CharacterEvent(bool down, uint8 key, bigtime_t when) const;
    std::unique_ptr<BMessage> BuildCharacterEvent(bool down, uint8 key) const;
    std::unique_ptr<BMessage> ModifiersChanged(uint32 oldModifiers, bigtime_t when) const;
    Events Change(uint8 key, bool down, EventClock& clock);

    key_map* fMap = nullptr;
    char* fChars = nullptr;
    uint8 fStates[16] = {};
    std::bitset<128> fBeyondMapDown; // keys 128-255

    uint32 fModifiers = 0;
    uint32 fLocks = 0;
    // KeyTyping of each one-byte ASCII text, found once.
    std::array<int16, 128> fKeyOfAscii;

    // A key's event is copied from the one built for its last press or
    // release with the same modifiers, "when" and "states" put in: building
    // one field by field costs several times a copy, on every key. The two
    // fields are replaced at their places in it, found once.
    struct Prototype {
        uint32 modifiers = 0;
        std::unique_ptr<BMessage> event;
        int32 whenAt = -1;
        int32 statesAt = -1;
    };
    mutable std::array<Prototype, 2 * 256> fPrototypes;
};
