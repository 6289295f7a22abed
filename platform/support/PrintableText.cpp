#include <PrintableText.h>

namespace BPrivate {

std::string PrintableText(std::string_view text, char quote) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string printable;
    printable.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\n':
            printable += "\\n";
            break;
        case '\r':
            printable += "\\r";
            break;
        case '\t':
            printable += "\\t";
            break;
        case '\\':
            printable += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f) {
                printable += "\\x";
                printable += kDigits[byte >> 4];
                printable += kDigits[byte & 0xf];
            } else {
                if (c == quote && quote != '\0')
                    printable += '\\';
                printable += c;
            }
        }
    }
    return printable;
}

std::string PrintableStart(std::string_view text, size_t most, char quote) {
    if (text.size() <= most)
        return PrintableText(text, quote);
    size_t cut = most;
    // Back over continuation bytes to the start of the character cut.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
        cut--;
    return PrintableText(text.substr(0, cut), quote) + "... (" + std::to_string(text.size()) +
           " bytes)";
}

} // namespace BPrivate
