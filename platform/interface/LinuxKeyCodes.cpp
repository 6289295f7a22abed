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

// Every key of the layout has a Linux code below this, so the lookup is one
// index into a table built at compile time.
constexpr uint16 kLinuxKeyLimit = KEY_COMPOSE + 1;

constexpr std::array<uint8, kLinuxKeyLimit> kRawKeys = [] {
    std::array<uint8, kLinuxKeyLimit> table{};
    for (const KeyPair& pair : kKeyPairs)
        table[pair.linuxKey] = pair.rawKey;
    return table;
}();

// In raw-code order, each code once, so a slip in the list cannot leave a
// key out or give two keys one code.
constexpr bool CoversTheLayoutInOrder() {
    for (size_t i = 0; i < std::size(kKeyPairs); ++i) {
        if (kKeyPairs[i].rawKey != i + 1)
            return false;
    }
    return std::size(kKeyPairs) == 0x68;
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

// The table is in raw-code order from 1 (checked above), so the way back is
// one index too.
int32 LinuxKeyOfRawKey(uint8 rawKey) {
    if (rawKey == 0 || rawKey > std::size(kKeyPairs))
        return -1;
    return kKeyPairs[rawKey - 1].linuxKey;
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
