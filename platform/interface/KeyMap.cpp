// The built-in US key map in the platform's raw key codes. The tables are
// built once, on first use, and every get_key_map call hands out heap copies
// so that callers can keep or free them as they like.
#include <InterfaceDefs.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One row per key that produces text: raw code, its normal and shifted text.
// Keys whose text does not change with shift give the same text twice.
struct KeyText {
    uint8 code;
    const char* normal;
    const char* shifted;
};

// Non-printing keys: the same text in every table.
constexpr char kEsc[] = "\x1b";
constexpr char kFunction[] = "\x10";
constexpr char kBackspace[] = "\x08";
constexpr char kTab[] = "\x09";
constexpr char kEnter[] = "\x0a";
constexpr char kInsert[] = "\x05";
constexpr char kHome[] = "\x01";
constexpr char kEnd[] = "\x04";
constexpr char kPageUp[] = "\x0b";
constexpr char kPageDown[] = "\x0c";
constexpr char kDelete[] = "\x7f";
constexpr char kUp[] = "\x1e";
constexpr char kDown[] = "\x1f";
constexpr char kLeft[] = "\x1c";
constexpr char kRight[] = "\x1d";

constexpr KeyText kKeys[] = {
    {0x01, kEsc, kEsc},
    {0x02, kFunction, kFunction}, // F1 .. F12, PrintScreen, ScrollLock, Pause
    {0x03, kFunction, kFunction},
    {0x04, kFunction, kFunction},
    {0x05, kFunction, kFunction},
    {0x06, kFunction, kFunction},
    {0x07, kFunction, kFunction},
    {0x08, kFunction, kFunction},
    {0x09, kFunction, kFunction},
    {0x0a, kFunction, kFunction},
    {0x0b, kFunction, kFunction},
    {0x0c, kFunction, kFunction},
    {0x0d, kFunction, kFunction},
    {0x0e, kFunction, kFunction},
    {0x0f, kFunction, kFunction},
    {0x10, kFunction, kFunction},
    {0x11, "`", "~"},
    {0x12, "1", "!"},
    {0x13, "2", "@"},
    {0x14, "3", "#"},
    {0x15, "4", "$"},
    {0x16, "5", "%"},
    {0x17, "6", "^"},
    {0x18, "7", "&"},
    {0x19, "8", "*"},
    {0x1a, "9", "("},
    {0x1b, "0", ")"},
    {0x1c, "-", "_"},
    {0x1d, "=", "+"},
    {0x1e, kBackspace, kBackspace},
    {0x1f, kInsert, kInsert},
    {0x20, kHome, kHome},
    {0x21, kPageUp, kPageUp},
    {0x23, "/", "/"},
    {0x24, "*", "*"},
    {0x25, "-", "-"},
    {0x26, kTab, kTab},
    {0x27, "q", "Q"},
    {0x28, "w", "W"},
    {0x29, "e", "E"},
    {0x2a, "r", "R"},
    {0x2b, "t", "T"},
    {0x2c, "y", "Y"},
    {0x2d, "u", "U"},
    {0x2e, "i", "I"},
    {0x2f, "o", "O"},
    {0x30, "p", "P"},
    {0x31, "[", "{"},
    {0x32, "]", "}"},
    {0x33, "\\", "|"},
    {0x34, kDelete, kDelete},
    {0x35, kEnd, kEnd},
    {0x36, kPageDown, kPageDown},
    {0x37, "7", "7"},
    {0x38, "8", "8"},
    {0x39, "9", "9"},
    {0x3a, "+", "+"},
    {0x3c, "a", "A"},
    {0x3d, "s", "S"},
    {0x3e, "d", "D"},
    {0x3f, "f", "F"},
    {0x40, "g", "G"},
    {0x41, "h", "H"},
    {0x42, "j", "J"},
    {0x43, "k", "K"},
    {0x44, "l", "L"},
    {0x45, ";", ":"},
    {0x46, "'", "\""},
    {0x47, kEnter, kEnter},
    {0x48, "4", "4"},
    {0x49, "5", "5"},
    {0x4a, "6", "6"},
    {0x4c, "z", "Z"},
    {0x4d, "x", "X"},
    {0x4e, "c", "C"},
    {0x4f, "v", "V"},
    {0x50, "b", "B"},
    {0x51, "n", "N"},
    {0x52, "m", "M"},
    {0x53, ",", "<"},
    {0x54, ".", ">"},
    {0x55, "/", "?"},
    {0x57, kUp, kUp},
    {0x58, "1", "1"},
    {0x59, "2", "2"},
    {0x5a, "3", "3"},
    {0x5b, kEnter, kEnter},
    {0x5e, " ", " "},
    {0x61, kLeft, kLeft},
    {0x62, kDown, kDown},
    {0x63, kRight, kRight},
    {0x64, "0", "0"},
    {0x65, ".", "."},
};

bool IsLetter(const char* text) {
    return text[0] >= 'a' && text[0] <= 'z' && text[1] == '\0';
}

// Control gives the ASCII control codes for the letters and for [ \ ];
// every other key keeps its normal text.
std::string ControlText(const KeyText& key) {
    if (IsLetter(key.normal))
        return std::string(1, static_cast<char>(key.normal[0] - 'a' + 1));
    switch (key.normal[0]) {
    case '[':
        return "\x1b";
    case '\\':
        return "\x1c";
    case ']':
        return "\x1d";
    default:
        return key.normal;
    }
}

class BuiltInKeyMap {
public:
    BuiltInKeyMap() {
        std::memset(&fMap, 0, sizeof(fMap));
        // Offset 0 is the empty text that every key without text points at.
        fChars.push_back('\0');

        fMap.version = 3;
        fMap.caps_key = 0x3b;
        fMap.scroll_key = 0x0f;
        fMap.num_key = 0x22;
        fMap.left_shift_key = 0x4b;
        fMap.right_shift_key = 0x56;
        fMap.left_command_key = 0x5d;
        fMap.right_command_key = 0x5f;
        fMap.left_control_key = 0x5c;
        fMap.right_control_key = 0x60;
        fMap.left_option_key = 0x66;
        fMap.right_option_key = 0x67;
        fMap.menu_key = 0x68;
        fMap.lock_settings = 0;

        for (const KeyText& key : kKeys) {
            const int32 normal = Intern(key.normal);
            const int32 shifted = Intern(key.shifted);
            // Caps lock shifts letters only; with shift held it undoes
            // the shift for them.
            const bool letter = IsLetter(key.normal);
            const int32 caps = letter ? shifted : normal;
            const int32 capsShifted = letter ? normal : shifted;

            fMap.normal_map[key.code] = normal;
            fMap.shift_map[key.code] = shifted;
            fMap.caps_map[key.code] = caps;
            fMap.caps_shift_map[key.code] = capsShifted;
            // A US keyboard has no third level: option leaves the text
            // as shift and caps lock make it.
            fMap.option_map[key.code] = normal;
            fMap.option_shift_map[key.code] = shifted;
            fMap.option_caps_map[key.code] = caps;
            fMap.option_caps_shift_map[key.code] = capsShifted;
            fMap.control_map[key.code] = Intern(ControlText(key));
        }
    }

    const key_map& Map() const { return fMap; }
    const std::string& Chars() const { return fChars; }

private:
    // Appends a length-prefixed text once and answers its offset.
    int32 Intern(const std::string& text) {
        const std::string entry = std::string(1, static_cast<char>(text.size())) + text;
        const size_t found = fChars.find(entry, 1);
        if (found != std::string::npos)
            return static_cast<int32>(found);
        fChars += entry;
        return static_cast<int32>(fChars.size() - entry.size());
    }

    key_map fMap;
    std::string fChars;
};

const BuiltInKeyMap& CurrentKeyMap() {
    static const BuiltInKeyMap keyMap;
    return keyMap;
}

} // namespace

void get_key_map(key_map** map, char** keyBuffer) {
    const BuiltInKeyMap& current = CurrentKeyMap();
    key_map* mapCopy = static_cast<key_map*>(std::malloc(sizeof(key_map)));
    char* charsCopy = static_cast<char*>(std::malloc(current.Chars().size()));
    if (mapCopy == nullptr || charsCopy == nullptr) {
        std::free(mapCopy);
        std::free(charsCopy);
        mapCopy = nullptr;
        charsCopy = nullptr;
    } else {
        std::memcpy(mapCopy, &current.Map(), sizeof(key_map));
        std::memcpy(charsCopy, current.Chars().data(), current.Chars().size());
    }
    if (map != nullptr)
        *map = mapCopy;
    else
        std::free(mapCopy);
    if (keyBuffer != nullptr)
        *keyBuffer = charsCopy;
    else
        std::free(charsCopy);
}
