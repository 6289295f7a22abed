#include "KeyCommandActuator.h"

#include "KeyInfos.h"
#include "KeyStrokeSequenceCommandActuator.h"

#include <AppDefs.h>
#include <Message.h>
#include <TypeConstants.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr ssize_t kStateBytes = 16;

int32 KeyOfWord(const char* word, const KeyEventMaker& maker) {
    if (strncasecmp(word, "0x", 2) == 0 && word[2] != '\0') {
        char* end = nullptr;
        const unsigned long code = std::strtoul(word + 2, &end, 16);
        if (*end == '\0' && code <= 0xff)
            return static_cast<int32>(code);
    }
    if (const uint8 code = FindKeyCode(word))
        return code;
    return std::max(maker.FindModifierKey(word), int32(0));
}

// The key-state bitmap of keyMsg without its own key, whose press this
// command swallowed.
void StatesWithout(const BMessage* keyMsg, uint8* states) {
    std::memset(states, 0, kStateBytes);
    const void* data = nullptr;
    ssize_t size = 0;
    if (keyMsg->FindData("states", B_UINT8_TYPE, &data, &size) == B_OK && size == kStateBytes)
        std::memcpy(states, data, kStateBytes);
    int32 key = -1;
    if (keyMsg->FindInt32("key", &key) == B_OK && key >= 0 && key < kStateBytes * 8)
        states[key / 8] &= static_cast<uint8>(~(0x80 >> (key % 8)));
}

} // namespace

KeyCommandActuator::KeyCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fKey(argc > 1 ? KeyOfWord(argv[1], fMaker) : 0),
      fModifiers(argc > 2 ? 0 : -1) {
    for (int32 i = 2; i < argc; i++) {
        int32 key = 0;
        int32 codePoint = 0;
        ParseEscapeWords(argv[i], fModifiers, key, codePoint);
    }
}

KeyCommandActuator::KeyCommandActuator(BMessage* archive)
    : CommandActuator(archive), fKey(0), fModifiers(-1) {
    archive->FindInt32("key", &fKey);
    archive->FindInt32("modifiers", &fModifiers);
}

KeyCommandActuator::KeyCommandActuator(int32 key, int32 modifiers)
    : CommandActuator(0, nullptr), fKey(key), fModifiers(modifiers) {}

KeyCommandActuator::~KeyCommandActuator() = default;

status_t KeyCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    if (status != B_OK)
        return status;
    into->AddInt32("key", fKey);
    if (fModifiers != -1)
        into->AddInt32("modifiers", fModifiers);
    return B_OK;
}

uint32 KeyCommandActuator::HeldModifiers() const {
    return fDown ? fMaker.ModifierBitsOf(fKey) : 0;
}

void KeyCommandActuator::Press(const BMessage* keyMsg, int32 repeat, BList* outEvents) {
    if (repeat > 0 && fMaker.ModifierBitsOf(fKey) != 0)
        return;
    int32 held = 0;
    keyMsg->FindInt32("modifiers", &held);
    int32 own = -1;
    // The bound key's own press already changed the word it carries; from
    // then on the hotkey map keeps that change from everyone.
    if (!fDown && keyMsg->FindInt32("key", &own) == B_OK)
        held = int32((uint32(held) & ~fMaker.ModifierBitsOf(own)) ^ fMaker.LockBitOf(own));
    const uint32 modifiers = fModifiers == -1 ? uint32(held) : uint32(fModifiers);
    int64 when = 0;
    NextEventTime(keyMsg, outEvents, &when);
    uint8 states[kStateBytes];
    StatesWithout(keyMsg, states);
    fMaker.AppendKeyEvents(outEvents, fKey, true, repeat, modifiers, when, states);
    fDown = true;
}

void KeyCommandActuator::Release(const BMessage* keyMsg, BList* outEvents) {
    if (!fDown)
        return;
    int32 held = 0;
    keyMsg->FindInt32("modifiers", &held);
    // The modifiers may have changed since the press; the release is of
    // the key as it was pressed, so its own modifier bits stay until it
    // comes up.
    uint32 modifiers = fModifiers == -1 ? uint32(held) : uint32(fModifiers);
    modifiers |= fMaker.ModifierBitsOf(fKey);
    int64 when = 0;
    NextEventTime(keyMsg, outEvents, &when);
    uint8 states[kStateBytes];
    StatesWithout(keyMsg, states);
    fMaker.AppendKeyEvents(outEvents, fKey, false, 0, modifiers, when, states);
    fDown = false;
    fRepeats = 0;
}

filter_result KeyCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents, void**,
                                           BMessage*) {
    if (fKey <= 0 || fKey > 0xff)
        return B_SKIP_MESSAGE;
    if (!IsKeyDown(keyMsg)) {
        Release(keyMsg, outEvents);
        return B_SKIP_MESSAGE;
    }
    if (fDown) {
        Press(keyMsg, ++fRepeats, outEvents);
        return B_SKIP_MESSAGE;
    }
    Press(keyMsg, 0, outEvents);
    // Nothing will release a press that came with no key.
    if (!keyMsg->HasData("key", B_INT32_TYPE))
        Release(keyMsg, outEvents);
    return B_SKIP_MESSAGE;
}

BArchivable* KeyCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "KeyCommandActuator"))
        return NULL;
    return new KeyCommandActuator(archive);
}
