// Outside text made safe to show in a diagnostic: a terminal must not act on
// control bytes that a script line, a file or an argument carries, and a NUL
// must not cut the message short.
#pragma once

#include <string>
#include <string_view>

namespace BPrivate {

// The text with every control byte (below 0x20, and 0x7f) written as an
// escape: \n, \r and \t by name, the others as \xNN, NUL included; a
// backslash, and the quote character when one is given, get a backslash
// before them, so that the result reads back unambiguously. Other bytes,
// UTF-8 included, stay as they are.
std::string PrintableText(std::string_view text, char quote = '\0');

// The same for at most the first `most` bytes of text (never cutting a
// UTF-8 character in two), followed by "... (N bytes)" when text is longer:
// a diagnostic names outside text without growing with it.
std::string PrintableStart(std::string_view text, size_t most = 64, char quote = '\0');

} // namespace BPrivate
