#include <KeyMapLookup.h>
#include <LinuxKeyCodes.h>
#include <UTF8Characters.h>
#include <UntypedCharacters.h>

namespace {

// The one character text is, or -1: ASCII control characters and broken
// UTF-8 are no characters to type.
int32 SingleCharacter(const char* text) {
    const uint8 first = static_cast<uint8>(text[0]);
    if (first >= 0x20 && first < 0x7f)
        return text[1] == '\0' ? first : -1;
    int32 length = 0;
    const int32 codePoint = BPrivate::DecodeUTF8Character(text, &length);
    return codePoint >= 0 && text[length] == '\0' ? codePoint : -1;
}

} // namespace

int32 BPrivate::UntypedCharacter(const key_map& map, const char* chars, const BMessage& event) {
    int32 key = 0;
    return UntypedCharacter(map, chars, event,
                            event.FindInt32("key", &key) == B_OK ? &key : nullptr);
}

int32 BPrivate::UntypedCharacter(const key_map& map, const char* chars, const BMessage& event,
                                 const int32* key) {
    const char* bytes = nullptr;
    int32 modifiers = 0;
    if (key == nullptr || event.FindString("bytes", &bytes) != B_OK)
        return -1;
    const int32 codePoint = SingleCharacter(bytes);
    if (codePoint < 0)
        return -1;
    if (*key <= 0 || *key > 255 || LinuxKeyOfRawKey(static_cast<uint8>(*key)) < 0)
        return codePoint;
    if (codePoint < 0x80)
        return -1;
    event.FindInt32("modifiers", &modifiers);
    return KeyMapText(map, chars, static_cast<uint32>(*key), static_cast<uint32>(modifiers)) ==
                   bytes
               ? -1
               : codePoint;
}
