#include "KeyboardState.h"

#include <AppDefs.h>
#include <KeyMapLookup.h>
#include <TypeConstants.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <new>

namespace {

// Names of the keys that type no character of their own, in the raw codes of
// the built-in layout. Modifier and lock keys are named through the key
// map's own fields instead (see FindKey).
struct KeyName {
    const char* name;
    uint8 code;
};

constexpr KeyName kKeyNames[] = {
    {"Esc", 0x01},       {"F1", 0x02},     {"F2", 0x03},    {"F3", 0x04},          {"F4", 0x05},
    {"F5", 0x06},        {"F6", 0x07},     {"F7", 0x08},    {"F8", 0x09},          {"F9", 0x0a},
    {"F10", 0x0b},       {"F11", 0x0c},    {"F12", 0x0d},   {"PrintScreen", 0x0e}, {"Pause", 0x10},
    {"Backspace", 0x1e}, {"Insert", 0x1f}, {"Home", 0x20},  {"PageUp", 0x21},      {"KP/", 0x23},
    {"KP*", 0x24},       {"KP-", 0x25},    {"Tab", 0x26},   {"Delete", 0x34},      {"End", 0x35},
    {"PageDown", 0x36},  {"KP7", 0x37},    {"KP8", 0x38},   {"KP9", 0x39},         {"KP+", 0x3a},
    {"Enter", 0x47},     {"KP4", 0x48},    {"KP5", 0x49},   {"KP6", 0x4a},         {"Up", 0x57},
    {"KP1", 0x58},       {"KP2", 0x59},    {"KP3", 0x5a},   {"KPEnter", 0x5b},     {"Space", 0x5e},
    {"Left", 0x61},      {"Down", 0x62},   {"Right", 0x63}, {"KP0", 0x64},         {"KP.", 0x65},
};

struct ModifierKeyAlias {
    const char* alias;
    const char* name;
};

constexpr ModifierKeyAlias kModifierKeyAliases[] = {
    {"LeftAlt", "LeftCommand"},  {"RightAlt", "RightCommand"}, {"LeftWin", "LeftOption"},
    {"RightWin", "RightOption"}, {"LeftCtrl", "LeftControl"},  {"RightCtrl", "RightControl"},
};

// The keys beyond the built-in layout (platform/interface/LinuxKeyCodes.cpp),
// which the built-in key map gives no text.
constexpr KeyName kBeyondLayoutKeyNames[] = {
    {"102nd", 0x69},
    {"KP=", 0x6a},
    {"Power", 0x6b},
    {"KP,", 0x6c},
    {"KP(", 0x6d},
    {"KP)", 0x6e},
    {"KP+-", 0x6f},
    {"Ro", 0x70},
    {"Yen", 0x71},
    {"Zenkaku", 0x72},
    {"Katakana", 0x73},
    {"Hiragana", 0x74},
    {"Henkan", 0x75},
    {"KatakanaHiragana", 0x76},
    {"Muhenkan", 0x77},
    {"Hangul", 0x78},
    {"Hanja", 0x79},
    {"F13", 0x80},
    {"F14", 0x81},
    {"F15", 0x82},
    {"F16", 0x83},
    {"F17", 0x84},
    {"F18", 0x85},
    {"F19", 0x86},
    {"F20", 0x87},
    {"F21", 0x88},
    {"F22", 0x89},
    {"F23", 0x8a},
    {"F24", 0x8b},
    {"Mute", 0x8c},
    {"VolumeDown", 0x8d},
    {"VolumeUp", 0x8e},
    {"Play", 0x8f},
    {"Stop", 0x90},
    {"Previous", 0x91},
    {"Next", 0x92},
    {"Rewind", 0x93},
    {"FastForward", 0x94},
    {"Record", 0x95},
    {"Eject", 0x96},
    {"MicMute", 0x97},
    {"BrightnessDown", 0x98},
    {"BrightnessUp", 0x99},
    {"Display", 0x9a},
    {"KbdLightToggle", 0x9b},
    {"KbdLightDown", 0x9c},
    {"KbdLightUp", 0x9d},
    {"Sleep", 0x9e},
    {"WakeUp", 0x9f},
    {"Suspend", 0xa0},
    {"ScreenLock", 0xa1},
    {"WLAN", 0xa2},
    {"Bluetooth", 0xa3},
    {"RfKill", 0xa4},
    {"Calculator", 0xa5},
    {"Mail", 0xa6},
    {"WWW", 0xa7},
    {"Homepage", 0xa8},
    {"Search", 0xa9},
    {"Bookmarks", 0xaa},
    {"Computer", 0xab},
    {"Back", 0xac},
    {"Forward", 0xad},
    {"Refresh", 0xae},
    {"Media", 0xaf},
    {"Config", 0xb0},
    {"Help", 0xb1},
    {"Undo", 0xb2},
    {"Redo", 0xb3},
    {"Cut", 0xb4},
    {"Copy", 0xb5},
    {"Paste", 0xb6},
    {"Find", 0xb7},
    {"Open", 0xb8},
    {"Props", 0xb9},
    {"Front", 0xba},
    {"Launch1", 0xbb},
    {"Launch2", 0xbc},
    {"Launch3", 0xbd},
    {"Launch4", 0xbe},
};

constexpr auto kAllKeyNames = [] {
    std::array<KeyName, std::size(kKeyNames) + std::size(kBeyondLayoutKeyNames)> all{};
    size_t next = 0;
    for (const KeyName& entry : kKeyNames)
        all[next++] = entry;
    for (const KeyName& entry : kBeyondLayoutKeyNames)
        all[next++] = entry;
    return all;
}();

// Key maps describe the codes below this; the keys above it have no text.
constexpr uint32 kMappedKeys = 128;

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool HasOwnName(uint8 key) {
    for (const KeyName& entry : kAllKeyNames)
        if (entry.code == key)
            return true;
    return false;
}

} // namespace

KeyboardState::KeyboardState() {
    get_key_map(&fMap, &fChars);
    if (fMap == nullptr || fChars == nullptr) {
        std::free(fMap);
        std::free(fChars);
        throw std::bad_alloc();
    }
    // In one pass over the tables, the first key KeyTyping would find.
    fKeyOfAscii.fill(-1);
    for (const int32* table : {fMap->normal_map, fMap->shift_map})
        for (uint8 key = 0; key < 128; ++key) {
            std::string_view text = TableView(table, key);
            if (text.size() != 1 || static_cast<uint8>(text[0]) >= fKeyOfAscii.size())
                continue;
            int16& found = fKeyOfAscii[static_cast<uint8>(text[0])];
            if (found < 0 && !HasOwnName(key))
                found = key;
        }
}

KeyboardState::~KeyboardState() {
    std::free(fMap);
    std::free(fChars);
}

int32 KeyboardState::FindKey(std::string_view name) const {
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        uint32 code = 0;
        auto [end, status] = std::from_chars(name.data() + 2, name.data() + name.size(), code, 16);
        if (status != std::errc() || end != name.data() + name.size() || code > 255)
            return -1;
        return static_cast<int32>(code);
    }
    // The bindings text's words for the modifier keys, as people know them.
    for (const ModifierKeyAlias& alias : kModifierKeyAliases)
        if (SameName(name, alias.alias))
            name = alias.name;
    for (const BPrivate::KeyMapModifierKey& entry : BPrivate::KeyMapModifierKeys(*fMap))
        if (SameName(name, entry.name))
            return entry.code < 128 ? static_cast<int32>(entry.code) : -1;
    if (name.size() > 1) {
        for (const KeyName& entry : kAllKeyNames)
            if (SameName(name, entry.name))
                return entry.code;
        return -1;
    }
    // Scripts name most keys by one ASCII character, which is looked up
    // once rather than in the tables each time.
    if (name.size() == 1 && static_cast<uint8>(name[0]) < fKeyOfAscii.size())
        return fKeyOfAscii[static_cast<uint8>(name[0])];
    return KeyTyping(name);
}

// A key with a name of its own is known by that name: "/" is the main
// keyboard's slash, not the keypad's, although the keypad's code is lower.
int32 KeyboardState::KeyTyping(std::string_view text) const {
    for (const int32* table : {fMap->normal_map, fMap->shift_map})
        for (uint8 key = 0; key < 128; ++key)
            if (TableView(table, key) == text && !HasOwnName(key))
                return key;
    return -1;
}

// Only the names that lead back to the key count: the keypad's "/" names
// the main keyboard's slash. A space or control character is no name a
// script line can hold.
std::vector<std::string> KeyboardState::Names(uint8 key) const {
    std::vector<std::string> candidates;
    for (const BPrivate::KeyMapModifierKey& entry : BPrivate::KeyMapModifierKeys(*fMap))
        if (entry.code == key)
            candidates.push_back(entry.name);
    for (const KeyName& entry : kAllKeyNames)
        if (entry.code == key)
            candidates.push_back(entry.name);
    if (key < kMappedKeys) {
        for (const int32* table : {fMap->normal_map, fMap->shift_map}) {
            std::string text = TableText(table, key);
            if (text.size() == 1 && text[0] > ' ' && text[0] < 0x7f)
                candidates.push_back(text);
        }
    }
    std::vector<std::string> names;
    for (const std::string& name : candidates)
        if (FindKey(name) == key && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    return names;
}

bool KeyboardState::IsDown(uint8 key) const {
    return key < kMappedKeys ? (fStates[key / 8] & (0x80 >> (key % 8))) != 0
                             : fBeyondMapDown.test(key - kMappedKeys);
}

bool KeyboardState::IsModifierKey(uint8 key) const {
    return ModifierBitsOf(key) != 0 || LockBitOf(key) != 0;
}

uint8 KeyboardState::LeftShiftKey() const {
    return static_cast<uint8>(fMap->left_shift_key);
}

uint32 KeyboardState::ModifierBitsOf(uint8 key) const {
    return BPrivate::KeyMapModifierBits(*fMap, key);
}

uint32 KeyboardState::LockBitOf(uint8 key) const {
    return BPrivate::KeyMapLockBit(*fMap, key);
}

std::string_view KeyboardState::TableView(const int32* table, uint8 key) const {
    return BPrivate::KeyMapTableText(fChars, table, key);
}

std::string KeyboardState::TableText(const int32* table, uint8 key) const {
    return std::string(TableView(table, key));
}

std::string KeyboardState::TextOf(uint8 key, uint32 modifiers) const {
    return std::string(BPrivate::KeyMapText(*fMap, fChars, key, modifiers));
}

// The "states" of key events hold the keys of the key map; those above it
// are kept apart.
void KeyboardState::SetState(uint8 key, bool down) {
    if (key >= kMappedKeys) {
        fBeyondMapDown.set(key - kMappedKeys, down);
        return;
    }
    uint8 mask = static_cast<uint8>(0x80 >> (key % 8));
    if (down)
        fStates[key / 8] |= mask;
    else
        fStates[key / 8] &= static_cast<uint8>(~mask);
}

void KeyboardState::UpdateHeldModifiers() {
    uint32 held = 0;
    for (uint8 key = 0; key < 128; ++key)
        if (IsDown(key))
            held |= ModifierBitsOf(key);
    fModifiers = held | fLocks;
}

std::unique_ptr<BMessage> KeyboardState::KeyEvent(uint32 code, uint8 key, bigtime_t when) const {
    auto event = std::make_unique<BMessage>(code);
    event->AddInt64("when", when);
    event->AddInt32("key", key);
    event->AddInt32("modifiers", static_cast<int32>(fModifiers));
    event->AddData("states", B_UINT8_TYPE, fStates, sizeof fStates, true);
    return event;
}

std::unique_ptr<BMessage> KeyboardState::ModifiersChanged(uint32 oldModifiers,
                                                          bigtime_t when) const {
    auto event = std::make_unique<BMessage>(B_MODIFIERS_CHANGED);
    event->AddInt64("when", when);
    event->AddInt32("modifiers", static_cast<int32>(fModifiers));
    event->AddInt32("be:old_modifiers", static_cast<int32>(oldModifiers));
    event->AddData("states", B_UINT8_TYPE, fStates, sizeof fStates, true);
    return event;
}

KeyboardState::Events KeyboardState::Press(uint8 key, EventClock& clock) {
    return Change(key, true, clock);
}

KeyboardState::Events KeyboardState::Release(uint8 key, EventClock& clock) {
    return Change(key, false, clock);
}

// A lock key toggles its lock when it goes down, not when it comes up.
KeyboardState::Events KeyboardState::Change(uint8 key, bool down, EventClock& clock) {
    Events events;
    SetState(key, down);
    if (IsModifierKey(key)) {
        uint32 oldModifiers = fModifiers;
        if (down)
            fLocks ^= LockBitOf(key);
        UpdateHeldModifiers();
        events.push_back(
            KeyEvent(down ? B_UNMAPPED_KEY_DOWN : B_UNMAPPED_KEY_UP, key, clock.Next()));
        if (fModifiers != oldModifiers)
            events.push_back(ModifiersChanged(oldModifiers, clock.Next()));
        return events;
    }
    events.push_back(CharacterEvent(down, key, clock.Next()));
    return events;
}

std::unique_ptr<BMessage> KeyboardState::Repeat(uint8 key, int32 repeat, EventClock& clock) const {
    auto event = CharacterEvent(true, key, clock.Next());
    event->AddInt32("be:key_repeat", repeat);
    return event;
}

std::unique_ptr<BMessage> KeyboardState::CharacterEvent(bool down, uint8 key,
                                                        bigtime_t when) const {
    Prototype& prototype = fPrototypes[2 * size_t(key) + (down ? 1 : 0)];
    if (prototype.event == nullptr || prototype.modifiers != fModifiers) {
        prototype.event = BuildCharacterEvent(down, key);
        prototype.modifiers = fModifiers;
        prototype.whenAt = prototype.event->FieldIndex("when");
        prototype.statesAt = prototype.event->FieldIndex("states");
    }
    auto event = std::make_unique<BMessage>(*prototype.event);
    event->ReplaceDataAt(prototype.whenAt, B_INT64_TYPE, 0, &when, sizeof when);
    event->ReplaceDataAt(prototype.statesAt, B_UINT8_TYPE, 0, fStates, sizeof fStates);
    return event;
}

// A key with text gives B_KEY_DOWN/UP with "raw_char" (the key's character
// without modifiers), "byte" (one int8 per byte of its text) and "bytes"; a
// key without text in the table that applies is unmapped. "when" is put in
// by the copy.
std::unique_ptr<BMessage> KeyboardState::BuildCharacterEvent(bool down, uint8 key) const {
    std::string text = TextOf(key, fModifiers);
    if (text.empty())
        return KeyEvent(down ? B_UNMAPPED_KEY_DOWN : B_UNMAPPED_KEY_UP, key, 0);
    auto event = KeyEvent(down ? B_KEY_DOWN : B_KEY_UP, key, 0);
    std::string plain = TableText(fMap->normal_map, key);
    event->AddInt32("raw_char", static_cast<uint8>(plain.empty() ? text[0] : plain[0]));
    for (char byte : text)
        event->AddInt8("byte", static_cast<int8>(byte));
    event->AddString("bytes", text.c_str());
    return event;
}

bool KeyboardState::FindKeyForCharacter(std::string_view character, uint8* key,
                                        bool* addShift) const {
    for (bool shift : {false, true}) {
        if (shift && (fModifiers & B_SHIFT_KEY) != 0)
            break;
        uint32 modifiers = shift ? fModifiers | B_SHIFT_KEY | B_LEFT_SHIFT_KEY : fModifiers;
        for (uint8 code = 0; code < 128; ++code) {
            if (!IsModifierKey(code) && TextOf(code, modifiers) == character) {
                *key = code;
                *addShift = shift;
                return true;
            }
        }
    }
    return false;
}
