#include "CharacterTyping.h"

#include <Alert.h>
#include <InterfaceDefs.h>
#include <KeyboardLayout.h>
#include <LinuxKeyCodes.h>
#include <UTF8Characters.h>
#include <UntypedCharacters.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>

namespace {

constexpr uint32 kControlShift =
    B_CONTROL_KEY | B_LEFT_CONTROL_KEY | B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
constexpr uint32 kShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;

std::string Hex(int32 codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(codePoint));
    return text;
}

} // namespace

CharacterTyping::CharacterTyping(Ways ways) : fWays(ways) {
    get_key_map(&fMap, &fChars);
    if (fMap == nullptr || fChars == nullptr) {
        std::free(fMap);
        std::free(fChars);
        throw std::bad_alloc();
    }
}

CharacterTyping::~CharacterTyping() {
    if (fX11 != nullptr)
        fModule->x11Close(fX11);
    std::free(fMap);
    std::free(fChars);
}

XkbX11Typing* CharacterTyping::X11() {
    if (fX11Tried)
        return fX11;
    fX11Tried = true;
    // In a Wayland session the compositor, not the X server, reads the
    // virtual device: X clients there get its keys through the
    // compositor's own keymap.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || display[0] == '\0' || (wayland != nullptr && wayland[0] != '\0'))
        return nullptr;
    fModule = LoadXkbModule();
    if (fModule != nullptr)
        fX11 = fModule->x11Open(kSpareKeys, std::size(kSpareKeys));
    return fX11;
}

bool CharacterTyping::AwaitServer(uint16 linuxKey, bool down, int32 timeoutMs) {
    return X11() != nullptr && fModule->x11AwaitKey(fX11, linuxKey, down, timeoutMs);
}

int32 CharacterTyping::LockFirstGroup() {
    return X11() != nullptr ? fModule->x11LockGroup(fX11, 0) : -1;
}

void CharacterTyping::LockGroup(int32 group) {
    if (X11() != nullptr)
        fModule->x11LockGroup(fX11, group);
}

void CharacterTyping::GiveBack() {
    if (fX11 != nullptr)
        fModule->x11GiveBack(fX11);
}

int32 CharacterTyping::UntypedCharacter(const BMessage& event, const int32* key) const {
    return BPrivate::UntypedCharacter(*fMap, fChars, event, key);
}

std::vector<CharacterTyping::Keystroke> CharacterTyping::KeystrokesFor(int32 codePoint) {
    std::vector<Keystroke> keystrokes;
    if (X11() != nullptr) {
        const int32 key = fModule->x11Borrow(fX11, static_cast<uint32>(codePoint));
        if (key >= 0)
            return {{0, static_cast<uint16>(key), true}};
    }
    if (fWays.unicodeEntry && UnicodeEntry(codePoint, &keystrokes))
        return keystrokes;
    TellLeftOut(codePoint);
    return {};
}

bool CharacterTyping::AddKeystroke(const char* character, uint32 modifiers,
                                   std::vector<Keystroke>* keystrokes) const {
    uint8 key = 0;
    bool addShift = false;
    if (!fLayout.FindKeyForCharacter(character, &key, &addShift))
        return false;
    const int32 linuxKey = LinuxKeyOfRawKey(key);
    if (linuxKey < 0)
        return false;
    keystrokes->push_back({modifiers | (addShift ? kShift : 0), static_cast<uint16>(linuxKey)});
    return true;
}

// Ctrl+Shift+U opens the entry, the code point's hex digits fill it and a
// blank ends it; each typed by the layout's own keys (shift added where
// the layout has its digits shifted).
bool CharacterTyping::UnicodeEntry(int32 codePoint, std::vector<Keystroke>* keystrokes) const {
    std::vector<Keystroke> entry;
    if (!AddKeystroke("u", 0, &entry))
        return false;
    entry.back().modifiers = kControlShift;
    for (const char digit : Hex(codePoint)) {
        const char text[] = {digit, '\0'};
        if (!AddKeystroke(text, 0, &entry))
            return false;
    }
    if (!AddKeystroke(" ", 0, &entry))
        return false;
    *keystrokes = entry;
    return true;
}

void CharacterTyping::TellLeftOut(int32 codePoint) {
    if (!fToldOf.insert(codePoint).second)
        return;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(codePoint));
    const std::string text =
        "No key of the keyboard layout " + CurrentKeyboardLayout().Describe() + " types \"" +
        BPrivate::EncodeUTF8Character(codePoint) + "\" (" + code +
        "), so it was left out. To have it typed, run the input server on an X11 desktop "
        "(DISPLAY set), or turn on the input method's Unicode entry (Ctrl+Shift+U) with "
        "--unicode-entry; see docs/typing.md.";
    (new BAlert("Velnor Typing", text.c_str(), "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL,
                B_INFO_ALERT))
        ->Go(nullptr);
}
