// The key map in the platform's raw key codes: the built-in US one, or one
// built from the desktop's layout through libxkbcommon. The current one is
// built on first use (or when the input server names a layout), and every
// get_key_map call hands out heap copies so that callers can keep or free
// them as they like.
#include <InterfaceDefs.h>
#include <KeyboardLayout.h>
#include <LinuxKeyCodes.h>
#include <XkbModule.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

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

// Control gives the ASCII control codes for the letters and for [ \ ];
// every other key keeps its normal text.
std::string ControlText(const std::string& normal) {
    if (normal.size() == 1 && normal[0] >= 'a' && normal[0] <= 'z')
        return std::string(1, static_cast<char>(normal[0] - 'a' + 1));
    if (normal == "[")
        return "\x1b";
    if (normal == "\\")
        return "\x1c";
    if (normal == "]")
        return "\x1d";
    return normal;
}

// The texts of one key, one per character table but control, which follows
// from the normal one.
struct KeyTexts {
    std::string normal, shift, caps, capsShift;
    std::string option, optionShift, optionCaps, optionCapsShift;
};

// A key map and its character buffer, filled key by key.
class KeyMapData {
public:
    KeyMapData() {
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
    }

    void SetKey(uint8 code, const KeyTexts& texts) {
        fMap.normal_map[code] = Intern(texts.normal);
        fMap.shift_map[code] = Intern(texts.shift);
        fMap.caps_map[code] = Intern(texts.caps);
        fMap.caps_shift_map[code] = Intern(texts.capsShift);
        fMap.option_map[code] = Intern(texts.option);
        fMap.option_shift_map[code] = Intern(texts.optionShift);
        fMap.option_caps_map[code] = Intern(texts.optionCaps);
        fMap.option_caps_shift_map[code] = Intern(texts.optionCapsShift);
        fMap.control_map[code] = Intern(ControlText(texts.normal));
    }

    // The key that selects the third level becomes the left option key, so
    // that typing from the option tables presses it; the modifier role it
    // had goes to the key that was the left option key.
    void SetLevelThreeKey(uint8 code) {
        uint32* fields[] = {
            &fMap.caps_key,          &fMap.scroll_key,       &fMap.num_key,
            &fMap.left_shift_key,    &fMap.right_shift_key,  &fMap.left_command_key,
            &fMap.right_command_key, &fMap.left_control_key, &fMap.right_control_key,
            &fMap.right_option_key,  &fMap.menu_key};
        for (uint32* field : fields) {
            if (*field == code)
                *field = fMap.left_option_key;
        }
        fMap.left_option_key = code;
    }

    const key_map& Map() const { return fMap; }
    const std::string& Chars() const { return fChars; }

private:
    // Appends a length-prefixed text once and answers its offset. The
    // offsets are kept by text: searching the buffer for every entry made
    // building a map quadratic, and every program that reads key names
    // builds one as it starts.
    int32 Intern(const std::string& text) {
        if (text.empty())
            return 0;
        const auto [entry, added] = fOffsets.try_emplace(text, static_cast<int32>(fChars.size()));
        if (added) {
            fChars += static_cast<char>(text.size());
            fChars += text;
        }
        return entry->second;
    }

    key_map fMap;
    std::string fChars;
    std::unordered_map<std::string, int32> fOffsets;
};

bool IsLetter(const char* text) {
    return text[0] >= 'a' && text[0] <= 'z' && text[1] == '\0';
}

std::shared_ptr<const KeyMapData> BuiltInKeyMap() {
    auto data = std::make_shared<KeyMapData>();
    for (const KeyText& key : kKeys) {
        // Caps lock shifts letters only; with shift held it undoes the
        // shift for them. A US keyboard has no third level: option leaves
        // the text as shift and caps lock make it.
        const bool letter = IsLetter(key.normal);
        const std::string caps = letter ? key.shifted : key.normal;
        const std::string capsShifted = letter ? key.normal : key.shifted;
        data->SetKey(key.code, {key.normal, key.shifted, caps, capsShifted, key.normal, key.shifted,
                                caps, capsShifted});
    }
    return data;
}

struct KeysymText {
    uint32 keysym;
    const char* text;
};

// Keys that type no character have the platform's own texts, whatever
// libxkbcommon would make of them.
constexpr KeysymText kNonPrintingTexts[] = {
    {XKB_KEY_Escape, kEsc},
    {XKB_KEY_Print, kFunction},
    {XKB_KEY_Scroll_Lock, kFunction},
    {XKB_KEY_Pause, kFunction},
    {XKB_KEY_BackSpace, kBackspace},
    {XKB_KEY_Tab, kTab},
    {XKB_KEY_ISO_Left_Tab, kTab},
    {XKB_KEY_Return, kEnter},
    {XKB_KEY_KP_Enter, kEnter},
    {XKB_KEY_Insert, kInsert},
    {XKB_KEY_Home, kHome},
    {XKB_KEY_End, kEnd},
    {XKB_KEY_Prior, kPageUp},
    {XKB_KEY_Next, kPageDown},
    {XKB_KEY_Delete, kDelete},
    {XKB_KEY_Up, kUp},
    {XKB_KEY_Down, kDown},
    {XKB_KEY_Left, kLeft},
    {XKB_KEY_Right, kRight},
};

std::string PlatformText(const XkbKeyText& key) {
    if (key.keysym >= XKB_KEY_F1 && key.keysym <= XKB_KEY_F35)
        return kFunction;
    for (const KeysymText& entry : kNonPrintingTexts) {
        if (entry.keysym == key.keysym)
            return entry.text;
    }
    return key.text;
}

bool IsKeypadKeysym(uint32 keysym) {
    return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_9;
}

std::shared_ptr<const KeyMapData> XkbKeyMap(const KeyboardLayoutNames& names, std::string* error) {
    const XkbModule* module = LoadXkbModule();
    if (module == nullptr) {
        *error = "libxkbcommon could not be loaded (the libxkbcommon0 package)";
        return nullptr;
    }
    int32 linuxKeys[128];
    for (int32 raw = 0; raw < 128; raw++)
        linuxKeys[raw] = LinuxKeyOfRawKey(static_cast<uint8>(raw));
    auto description = std::make_unique<XkbLayoutDescription>();
    char message[512];
    const bool described =
        names.serverKeymap
            ? module->describeX11Layout(linuxKeys, description.get(), message, sizeof message)
            : module->describeLayout(names.layout.c_str(), names.variant.c_str(),
                                     names.options.c_str(), linuxKeys, description.get(), message,
                                     sizeof message);
    if (!described) {
        *error = message;
        return nullptr;
    }
    std::string texts[128][kXkbStateCount];
    std::set<std::string> layoutTexts;
    for (int32 raw = 0; raw < 128; raw++) {
        const XkbKeyText* states = description->keys[raw];
        for (int32 s = 0; s < kXkbStateCount; s++)
            texts[raw][s] = PlatformText(states[s]);
        // The keypad types as with num lock on, in every table, as on the
        // built-in map.
        if (IsKeypadKeysym(states[0].keysym)) {
            for (std::string& text : texts[raw])
                text = texts[raw][0];
        }
        if (raw <= kLastLayoutKey)
            layoutTexts.insert(std::begin(texts[raw]), std::end(texts[raw]));
    }
    auto data = std::make_shared<KeyMapData>();
    for (int32 raw = 0; raw < 128; raw++) {
        std::string* key = texts[raw];
        // A key beyond the layout, which not every keyboard has, types only
        // what no key of the layout types (the 102nd key's < > | on de).
        if (raw > kLastLayoutKey) {
            for (int32 s = 0; s < kXkbStateCount; s++) {
                if (layoutTexts.count(key[s]) != 0)
                    key[s].clear();
            }
        }
        data->SetKey(static_cast<uint8>(raw),
                     {key[0], key[1], key[2], key[3], key[4], key[5], key[6], key[7]});
    }
    if (description->levelThreeKey >= 0)
        data->SetLevelThreeKey(static_cast<uint8>(description->levelThreeKey));
    return data;
}

std::shared_ptr<const KeyMapData> MakeKeyMap(const KeyboardLayoutNames& names, std::string* error) {
    if (IsBuiltInLayout(names))
        return BuiltInKeyMap();
    return XkbKeyMap(names, error);
}

// The key map get_key_map hands out, and the layout it follows.
std::mutex sCurrentLock;
std::shared_ptr<const KeyMapData> sCurrent;
KeyboardLayoutNames sCurrentNames;

std::shared_ptr<const KeyMapData> CurrentKeyMap() {
    std::lock_guard<std::mutex> lock(sCurrentLock);
    if (sCurrent != nullptr)
        return sCurrent;
    sCurrentNames = FindDesktopKeyboardLayout();
    std::string error;
    sCurrent = MakeKeyMap(sCurrentNames, &error);
    if (sCurrent == nullptr) {
        std::fprintf(stderr,
                     "%s: the keyboard layout %s (from %s) cannot be used: %s; the "
                     "built-in US layout is used instead\n",
                     program_invocation_short_name, sCurrentNames.Describe().c_str(),
                     sCurrentNames.source.c_str(), error.c_str());
        sCurrentNames = KeyboardLayoutNames{"us", "", "", "the default"};
        sCurrent = BuiltInKeyMap();
    }
    return sCurrent;
}

bool CopyKeyMap(const std::shared_ptr<const KeyMapData>& data, key_map* map, std::string* chars) {
    if (data == nullptr)
        return false;
    *map = data->Map();
    *chars = data->Chars();
    return true;
}

} // namespace

bool BuildKeyMap(const KeyboardLayoutNames& names, key_map* map, std::string* chars,
                 std::string* error) {
    return CopyKeyMap(MakeKeyMap(names, error), map, chars);
}

bool BuildXkbKeyMap(const KeyboardLayoutNames& names, key_map* map, std::string* chars,
                    std::string* error) {
    return CopyKeyMap(XkbKeyMap(names, error), map, chars);
}

bool SetKeyboardLayout(const KeyboardLayoutNames& names, std::string* error) {
    std::shared_ptr<const KeyMapData> data = MakeKeyMap(names, error);
    if (data == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(sCurrentLock);
    sCurrent = data;
    sCurrentNames = names;
    return true;
}

KeyboardLayoutNames CurrentKeyboardLayout() {
    CurrentKeyMap();
    std::lock_guard<std::mutex> lock(sCurrentLock);
    return sCurrentNames;
}

void get_key_map(key_map** map, char** keyBuffer) {
    const std::shared_ptr<const KeyMapData> current = CurrentKeyMap();
    key_map* mapCopy = static_cast<key_map*>(std::malloc(sizeof(key_map)));
    char* charsCopy = static_cast<char*>(std::malloc(current->Chars().size()));
    if (mapCopy == nullptr || charsCopy == nullptr) {
        std::free(mapCopy);
        std::free(charsCopy);
        mapCopy = nullptr;
        charsCopy = nullptr;
    } else {
        std::memcpy(mapCopy, &current->Map(), sizeof(key_map));
        std::memcpy(charsCopy, current->Chars().data(), current->Chars().size());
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
