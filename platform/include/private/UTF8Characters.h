// One UTF-8 character at a time.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// The code point of the well-formed multi-byte UTF-8 character that text
// starts with, and its length; -1 for anything else (ASCII, a stray or
// truncated byte, an overlong form, a surrogate, beyond U+10FFFF).
int32 DecodeUTF8Character(const char* text, int32* length);

// The UTF-8 text of a code point from 0 to U+10FFFF.
std::string EncodeUTF8Character(int32 codePoint);

} // namespace BPrivate
