#include <UTF8Characters.h>

int32 BPrivate::DecodeUTF8Character(const char* text, int32* length) {
    constexpr int32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const uint8* bytes = reinterpret_cast<const uint8*>(text);
    if (bytes[0] < 0xc2 || bytes[0] > 0xf4)
        return -1;
    const int32 count = bytes[0] < 0xe0 ? 2 : bytes[0] < 0xf0 ? 3 : 4;
    int32 codePoint = bytes[0] & (0x7f >> count);
    for (int32 i = 1; i < count; i++) {
        if ((bytes[i] & 0xc0) != 0x80)
            return -1;
        codePoint = codePoint << 6 | (bytes[i] & 0x3f);
    }
    if (codePoint < kSmallest[count] || (codePoint >= 0xd800 && codePoint <= 0xdfff) ||
        codePoint > 0x10ffff)
        return -1;
    *length = count;
    return codePoint;
}

std::string BPrivate::EncodeUTF8Character(int32 codePoint) {
    const uint32 c = static_cast<uint32>(codePoint);
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xc0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xe0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3f));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
    return text;
}
