// For each layout a typing test covers: a text of its letters, digits and
// punctuation. Dead keys (de ^ ` ´ ~, fr ^ ¨) type nothing of their own and
// are left out.
#pragma once

#include <iterator>
#include <ostream>
#include <string>

struct LayoutText {
    const char* layout;
    const char* variant;
    const char* text;
};

constexpr LayoutText kLayoutTexts[] = {
    {"us", "",
     "The quick brown fox jumps over the lazy dog 0123456789 "
     "!@#$%^&*()-_=+[]{};:'\",.<>/?\\|`~"},
    {"de", "",
     "Zw\u00f6lf Boxk\u00e4mpfer jagen Viktor quer \u00fcber den gro\u00dfen "
     "Sylter Deich 0123456789 !\"\u00a7$%&/()=?+*#'<>|,.-;:_@\u20ac{[]}\\\u00b5"
     "\u00b2\u00b3"},
    {"fr", "",
     "Portez ce vieux whisky au juge blond qui fume 0123456789 "
     "\u00e9\u00e8\u00e0\u00e7\u00f9 &\"'(-_)=+$\u00a3*\u00b5%,;:!?./\u00a7<>"
     "~#{[|`\\@]}\u20ac"},
    {"ru", "",
     "\u0421\u044a\u0435\u0448\u044c \u0436\u0435 \u0435\u0449\u0451 "
     "\u044d\u0442\u0438\u0445 \u043c\u044f\u0433\u043a\u0438\u0445 "
     "\u0444\u0440\u0430\u043d\u0446\u0443\u0437\u0441\u043a\u0438\u0445 "
     "\u0431\u0443\u043b\u043e\u043a 0123456789 !\"\u2116;%:?*()_-=+\\/.,"},
    {"us", "dvorak",
     "Pack my box with five dozen liquor jugs 0123456789 "
     "!@#$%^&*()[]{}'\",.<>/?=+-_;:\\|`~"},
};

// A hundred characters that no key of the us layout types, mixed with some
// it does, in an order that takes more of them in turn than there are spare
// keycodes.
inline std::string MixedBeyondLayoutText() {
    const char* pieces[] = {"a",      "\u00e9",     "\u20ac", "B", "\u00df", "\u0436", "7",
                            "\u03a9", "\U0001f44d", "\u00f1", "?", "\u4e2d", "\u00e5", "\u2192",
                            "~",      "\u00fc",     "\u0640", "Z", "\u00a9", "\u00e9"};
    std::string mixed;
    for (int i = 0; i < 100; i++)
        mixed += pieces[(i * 7) % std::size(pieces)];
    return mixed;
}

// The command that types text: quotes and backslashes are escaped in
// command text.
inline std::string InsertStringCommand(const std::string& text) {
    std::string command = "*InsertString ";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            command += '\\';
        command += c;
    }
    return command;
}

// "de", "us:dvorak": the layout as --layout takes it.
inline std::string LayoutArgument(const LayoutText& row) {
    std::string layout = row.layout;
    if (row.variant[0] != '\0')
        layout += std::string(":") + row.variant;
    return layout;
}

// How a test names a row: by its layout.
inline void PrintTo(const LayoutText& row, std::ostream* out) {
    *out << LayoutArgument(row);
}
