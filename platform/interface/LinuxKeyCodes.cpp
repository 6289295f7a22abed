#include "LinuxKeyCodes.h"

#include <linux/input-event-codes.h>

#include <array>

namespace {

struct KeyPair {
    uint16 linuxKey;
    uint8 rawKey;
};

// The whole built-in layout, in the order of its raw codes. The PC keys are
// placed as the layout places them: Alt is Command, the Windows keys are
// Option, the context-menu key (KEY_COMPOSE) is Menu, SysRq is PrintScreen.
constexpr KeyPair kKeyPairs[] = {
    {KEY_ESC, 0x01},       {KEY_F1, 0x02},         {KEY_F2, 0x03},         {KEY_F3, 0x04},
    {KEY_F4, 0x05},        {KEY_F5, 0x06},         {KEY_F6, 0x07},         {KEY_F7, 0x08},
    {KEY_F8, 0x09},        {KEY_F9, 0x0a},         {KEY_F10, 0x0b},        {KEY_F11, 0x0c},
    {KEY_F12, 0x0d},       {KEY_SYSRQ, 0x0e},      {KEY_SCROLLLOCK, 0x0f}, {KEY_PAUSE, 0x10},
    {KEY_GRAVE, 0x11},     {KEY_1, 0x12},          {KEY_2, 0x13},          {KEY_3, 0x14},
    {KEY_4, 0x15},         {KEY_5, 0x16},          {KEY_6, 0x17},          {KEY_7, 0x18},
    {KEY_8, 0x19},         {KEY_9, 0x1a},          {KEY_0, 0x1b},          {KEY_MINUS, 0x1c},
    {KEY_EQUAL, 0x1d},     {KEY_BACKSPACE, 0x1e},  {KEY_INSERT, 0x1f},     {KEY_HOME, 0x20},
    {KEY_PAGEUP, 0x21},    {KEY_NUMLOCK, 0x22},    {KEY_KPSLASH, 0x23},    {KEY_KPASTERISK, 0x24},
    {KEY_KPMINUS, 0x25},   {KEY_TAB, 0x26},        {KEY_Q, 0x27},          {KEY_W, 0x28},
    {KEY_E, 0x29},         {KEY_R, 0x2a},          {KEY_T, 0x2b},          {KEY_Y, 0x2c},
    {KEY_U, 0x2d},         {KEY_I, 0x2e},          {KEY_O, 0x2f},          {KEY_P, 0x30},
    {KEY_LEFTBRACE, 0x31}, {KEY_RIGHTBRACE, 0x32}, {KEY_BACKSLASH, 0x33},  {KEY_DELETE, 0x34},
    {KEY_END, 0x35},       {KEY_PAGEDOWN, 0x36},   {KEY_KP7, 0x37},        {KEY_KP8, 0x38},
    {KEY_KP9, 0x39},       {KEY_KPPLUS, 0x3a},     {KEY_CAPSLOCK, 0x3b},   {KEY_A, 0x3c},
    {KEY_S, 0x3d},         {KEY_D, 0x3e},          {KEY_F, 0x3f},          {KEY_G, 0x40},
    {KEY_H, 0x41},         {KEY_J, 0x42},          {KEY_K, 0x43},          {KEY_L, 0x44},
    {KEY_SEMICOLON, 0x45}, {KEY_APOSTROPHE, 0x46}, {KEY_ENTER, 0x47},      {KEY_KP4, 0x48},
    {KEY_KP5, 0x49},       {KEY_KP6, 0x4a},        {KEY_LEFTSHIFT, 0x4b},  {KEY_Z, 0x4c},
    {KEY_X, 0x4d},         {KEY_C, 0x4e},          {KEY_V, 0x4f},          {KEY_B, 0x50},
    {KEY_N, 0x51},         {KEY_M, 0x52},          {KEY_COMMA, 0x53},      {KEY_DOT, 0x54},
    {KEY_SLASH, 0x55},     {KEY_RIGHTSHIFT, 0x56}, {KEY_UP, 0x57},         {KEY_KP1, 0x58},
    {KEY_KP2, 0x59},       {KEY_KP3, 0x5a},        {KEY_KPENTER, 0x5b},    {KEY_LEFTCTRL, 0x5c},
    {KEY_LEFTALT, 0x5d},   {KEY_SPACE, 0x5e},      {KEY_RIGHTALT, 0x5f},   {KEY_RIGHTCTRL, 0x60},
    {KEY_LEFT, 0x61},      {KEY_DOWN, 0x62},       {KEY_RIGHT, 0x63},      {KEY_KP0, 0x64},
    {KEY_KPDOT, 0x65},     {KEY_LEFTMETA, 0x66},   {KEY_RIGHTMETA, 0x67},  {KEY_COMPOSE, 0x68},
};

// Keys the layout has no place for, with codes of their own above it, so
// that filters see them (as unmapped keys) and bindings can name them. The
// first ones are keys that some layouts type with (the 102nd key of
// European keyboards, keypad extras, the Japanese and Korean keys), below
// 0x80 where a key map has room for their text; the rest type nothing.
// 0x6b is the power key, which the key name tables have long called
// PowerOn.
constexpr KeyPair kExtraKeyPairs[] = {
    {KEY_102ND, 0x69},
    {KEY_KPEQUAL, 0x6a},
    {KEY_POWER, 0x6b},
    {KEY_KPCOMMA, 0x6c},
    {KEY_KPLEFTPAREN, 0x6d},
    {KEY_KPRIGHTPAREN, 0x6e},
    {KEY_KPPLUSMINUS, 0x6f},
    {KEY_RO, 0x70},
    {KEY_YEN, 0x71},
    {KEY_ZENKAKUHANKAKU, 0x72},
    {KEY_KATAKANA, 0x73},
    {KEY_HIRAGANA, 0x74},
    {KEY_HENKAN, 0x75},
    {KEY_KATAKANAHIRAGANA, 0x76},
    {KEY_MUHENKAN, 0x77},
    {KEY_HANGEUL, 0x78},
    {KEY_HANJA, 0x79},
    {KEY_F13, 0x80},
    {KEY_F14, 0x81},
    {KEY_F15, 0x82},
    {KEY_F16, 0x83},
    {KEY_F17, 0x84},
    {KEY_F18, 0x85},
    {KEY_F19, 0x86},
    {KEY_F20, 0x87},
    {KEY_F21, 0x88},
    {KEY_F22, 0x89},
    {KEY_F23, 0x8a},
    {KEY_F24, 0x8b},
    {KEY_MUTE, 0x8c},
    {KEY_VOLUMEDOWN, 0x8d},
    {KEY_VOLUMEUP, 0x8e},
    {KEY_PLAYPAUSE, 0x8f},
    {KEY_STOPCD, 0x90},
    {KEY_PREVIOUSSONG, 0x91},
    {KEY_NEXTSONG, 0x92},
    {KEY_REWIND, 0x93},
    {KEY_FASTFORWARD, 0x94},
    {KEY_RECORD, 0x95},
    {KEY_EJECTCD, 0x96},
    {KEY_MICMUTE, 0x97},
    {KEY_BRIGHTNESSDOWN, 0x98},
    {KEY_BRIGHTNESSUP, 0x99},
    {KEY_SWITCHVIDEOMODE, 0x9a},
    {KEY_KBDILLUMTOGGLE, 0x9b},
    {KEY_KBDILLUMDOWN, 0x9c},
    {KEY_KBDILLUMUP, 0x9d},
    {KEY_SLEEP, 0x9e},
    {KEY_WAKEUP, 0x9f},
    {KEY_SUSPEND, 0xa0},
    {KEY_SCREENLOCK, 0xa1},
    {KEY_WLAN, 0xa2},
    {KEY_BLUETOOTH, 0xa3},
    {KEY_RFKILL, 0xa4},
    {KEY_CALC, 0xa5},
    {KEY_MAIL, 0xa6},
    {KEY_WWW, 0xa7},
    {KEY_HOMEPAGE, 0xa8},
    {KEY_SEARCH, 0xa9},
    {KEY_BOOKMARKS, 0xaa},
    {KEY_COMPUTER, 0xab},
    {KEY_BACK, 0xac},
    {KEY_FORWARD, 0xad},
    {KEY_REFRESH, 0xae},
    {KEY_MEDIA, 0xaf},
    {KEY_CONFIG, 0xb0},
    {KEY_HELP, 0xb1},
    {KEY_UNDO, 0xb2},
    {KEY_REDO, 0xb3},
    {KEY_CUT, 0xb4},
    {KEY_COPY, 0xb5},
    {KEY_PASTE, 0xb6},
    {KEY_FIND, 0xb7},
    {KEY_OPEN, 0xb8},
    {KEY_PROPS, 0xb9},
    {KEY_FRONT, 0xba},
    {KEY_PROG1, 0xbb},
    {KEY_PROG2, 0xbc},
    {KEY_PROG3, 0xbd},
    {KEY_PROG4, 0xbe},
};

// Every key of both tables has a Linux code below this, so the lookups are
// one index into tables built at compile time.
constexpr uint16 kLinuxKeyLimit = [] {
    uint16 limit = 0;
    for (const KeyPair& pair : kExtraKeyPairs)
        limit = pair.linuxKey >= limit ? static_cast<uint16>(pair.linuxKey + 1) : limit;
    return limit;
}();

constexpr std::array<uint8, kLinuxKeyLimit> kRawKeys = [] {
    std::array<uint8, kLinuxKeyLimit> table{};
    for (const KeyPair& pair : kKeyPairs)
        table[pair.linuxKey] = pair.rawKey;
    for (const KeyPair& pair : kExtraKeyPairs)
        table[pair.linuxKey] = pair.rawKey;
    return table;
}();

constexpr std::array<uint16, 256> kLinuxKeys = [] {
    std::array<uint16, 256> table{};
    for (const KeyPair& pair : kKeyPairs)
        table[pair.rawKey] = pair.linuxKey;
    for (const KeyPair& pair : kExtraKeyPairs)
        table[pair.rawKey] = pair.linuxKey;
    return table;
}();

// Each extra code once, above the layout, and no Linux key twice, so a slip
// in the list cannot give two keys one code.
constexpr bool ExtraKeysAreDistinct() {
    for (size_t i = 0; i < std::size(kExtraKeyPairs); ++i) {
        if (kExtraKeyPairs[i].rawKey <= kLastLayoutKey ||
            kRawKeys[kExtraKeyPairs[i].linuxKey] != kExtraKeyPairs[i].rawKey)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (kExtraKeyPairs[j].rawKey == kExtraKeyPairs[i].rawKey)
                return false;
    }
    return true;
}
static_assert(ExtraKeysAreDistinct(), "every extra key has a code of its own above the layout");

// In raw-code order, each code once, so a slip in the list cannot leave a
// key out or give two keys one code.
constexpr bool CoversTheLayoutInOrder() {
    for (size_t i = 0; i < std::size(kKeyPairs); ++i) {
        if (kKeyPairs[i].rawKey != i + 1)
            return false;
    }
    return std::size(kKeyPairs) == kLastLayoutKey;
}
static_assert(CoversTheLayoutInOrder(), "every raw code of the layout has one Linux key");

struct ButtonPair {
    uint16 linuxButton;
    int32 button;
};

constexpr ButtonPair kButtonPairs[] = {{BTN_LEFT, 1}, {BTN_RIGHT, 2}, {BTN_MIDDLE, 4}};

} // namespace

int32 RawKeyOfLinuxKey(uint16 linuxKey) {
    if (linuxKey >= kLinuxKeyLimit || kRawKeys[linuxKey] == 0)
        return -1;
    return kRawKeys[linuxKey];
}

int32 LinuxKeyOfRawKey(uint8 rawKey) {
    return kLinuxKeys[rawKey] == 0 ? -1 : kLinuxKeys[rawKey];
}

int32 ButtonOfLinuxKey(uint16 linuxKey) {
    for (const ButtonPair& pair : kButtonPairs)
        if (pair.linuxButton == linuxKey)
            return pair.button;
    return 0;
}

int32 LinuxKeyOfButton(int32 button) {
    for (const ButtonPair& pair : kButtonPairs)
        if (pair.button == button)
            return pair.linuxButton;
    return -1;
}
