// What a key map says about one key: the text it types under a modifier
// word, and the modifier or lock bits it stands for. The input server builds
// its key events from these, and so do commands that make key events of
// their own, so that both give the same text for the same keys.
#pragma once

#include <InterfaceDefs.h>

#include <array>
#include <string_view>

namespace BPrivate {

// The text of key in one of the map's character tables; empty where the
// table gives none, and for codes the map does not describe.
std::string_view KeyMapTableText(const char* chars, const int32* table, uint32 key);
// The text key types under modifiers: the control table first, then option,
// caps lock and shift in their combinations.
std::string_view KeyMapText(const key_map& map, const char* chars, uint32 key, uint32 modifiers);
// The modifier word's bits that key stands for while held, its side's bit
// included (B_SHIFT_KEY | B_LEFT_SHIFT_KEY for the left shift key); 0 for a
// key that is no modifier key (lock keys included).
uint32 KeyMapModifierBits(const key_map& map, uint32 key);
// The lock bit that key toggles when it goes down; 0 for other keys.
uint32 KeyMapLockBit(const key_map& map, uint32 key);

// The modifier and lock keys, named after the key map's own fields
// ("LeftShift", "CapsLock"): they have no text to be named by.
struct KeyMapModifierKey {
    const char* name;
    uint32 code;
};
std::array<KeyMapModifierKey, 12> KeyMapModifierKeys(const key_map& map);

} // namespace BPrivate
