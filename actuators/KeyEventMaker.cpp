#include "KeyEventMaker.h"

#include <AppDefs.h>
#include <KeyMapLookup.h>
#include <List.h>
#include <Message.h>
#include <TypeConstants.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr size_t kStateBytes = 16;

void SetStateBit(uint8* states, int32 key, bool down) {
    if (key < 0 || key >= int32(kStateBytes * 8))
        return;
    const uint8 mask = static_cast<uint8>(0x80 >> (key % 8));
    if (down)
        states[key / 8] |= mask;
    else
        states[key / 8] &= static_cast<uint8>(~mask);
}

} // namespace

KeyEventMaker::KeyEventMaker() {
    get_key_map(&fMap, &fChars);
    if (fMap == nullptr || fChars == nullptr) {
        std::free(fMap);
        std::free(fChars);
        fMap = nullptr;
        fChars = nullptr;
    }
}

KeyEventMaker::~KeyEventMaker() {
    std::free(fMap);
    std::free(fChars);
}

uint32 KeyEventMaker::ModifierBitsOf(int32 key) const {
    return fMap != nullptr && key >= 0 ? BPrivate::KeyMapModifierBits(*fMap, uint32(key)) : 0;
}

uint32 KeyEventMaker::LockBitOf(int32 key) const {
    return fMap != nullptr && key >= 0 ? BPrivate::KeyMapLockBit(*fMap, uint32(key)) : 0;
}

int32 KeyEventMaker::FindModifierKey(const char* name) const {
    if (fMap == nullptr)
        return -1;
    for (const BPrivate::KeyMapModifierKey& entry : BPrivate::KeyMapModifierKeys(*fMap)) {
        if (strcasecmp(entry.name, name) == 0)
            return static_cast<int32>(entry.code);
    }
    return -1;
}

const char* KeyEventMaker::ModifierKeyName(int32 key) const {
    if (fMap == nullptr)
        return nullptr;
    for (const BPrivate::KeyMapModifierKey& entry : BPrivate::KeyMapModifierKeys(*fMap)) {
        if (int32(entry.code) == key)
            return entry.name;
    }
    return nullptr;
}

bool KeyEventMaker::IsModifierKey(int32 key) const {
    return ModifierBitsOf(key) != 0 || LockBitOf(key) != 0;
}

void KeyEventMaker::SetText(BMessage* keyEvent, int32 key, bool down, uint32 modifiers) const {
    keyEvent->RemoveName("raw_char");
    keyEvent->RemoveName("byte");
    keyEvent->RemoveName("bytes");
    std::string text;
    std::string plain;
    if (fMap != nullptr && key >= 0 && !IsModifierKey(key)) {
        text = BPrivate::KeyMapText(*fMap, fChars, uint32(key), modifiers);
        plain = BPrivate::KeyMapTableText(fChars, fMap->normal_map, uint32(key));
    }
    if (text.empty()) {
        keyEvent->what = down ? B_UNMAPPED_KEY_DOWN : B_UNMAPPED_KEY_UP;
        return;
    }
    keyEvent->what = down ? B_KEY_DOWN : B_KEY_UP;
    keyEvent->AddInt32("raw_char", static_cast<uint8>(plain.empty() ? text[0] : plain[0]));
    for (const char byte : text)
        keyEvent->AddInt8("byte", static_cast<int8>(byte));
    keyEvent->AddString("bytes", text.c_str());
}

uint32 KeyEventMaker::AppendKeyEvents(BList* outEvents, int32 key, bool down, int32 repeat,
                                      uint32 modifiers, int64 when, const uint8* states) const {
    uint8 newStates[kStateBytes];
    std::memcpy(newStates, states, kStateBytes);
    SetStateBit(newStates, key, down);

    // A modifier or lock key's own event already carries the word it makes.
    uint32 after = modifiers;
    const uint32 held = ModifierBitsOf(key);
    if (repeat == 0 && held != 0)
        after = down ? modifiers | held : modifiers & ~held;
    else if (repeat == 0 && down)
        after = modifiers ^ LockBitOf(key);

    BMessage* event = new BMessage(B_KEY_DOWN);
    event->AddInt64("when", when);
    event->AddInt32("key", key);
    event->AddInt32("modifiers", static_cast<int32>(after));
    event->AddData("states", B_UINT8_TYPE, newStates, kStateBytes, true);
    SetText(event, key, down, after);
    if (down && repeat > 0)
        event->AddInt32("be:key_repeat", repeat);
    outEvents->AddItem(event);
    if (after != modifiers) {
        BMessage* changed = new BMessage(B_MODIFIERS_CHANGED);
        changed->AddInt64("when", when + 1);
        changed->AddInt32("modifiers", static_cast<int32>(after));
        changed->AddInt32("be:old_modifiers", static_cast<int32>(modifiers));
        changed->AddData("states", B_UINT8_TYPE, newStates, kStateBytes, true);
        outEvents->AddItem(changed);
    }
    return after;
}

void KeyEventMaker::SetModifiers(BMessage* keyEvent, uint32 modifiers) const {
    int32 key = -1;
    keyEvent->FindInt32("key", &key);
    const bool down = keyEvent->what == B_KEY_DOWN || keyEvent->what == B_UNMAPPED_KEY_DOWN;
    keyEvent->ReplaceInt32("modifiers", static_cast<int32>(modifiers));
    SetText(keyEvent, key, down, modifiers);
}
