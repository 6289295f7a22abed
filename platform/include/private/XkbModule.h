// The platform's door to libxkbcommon and xcb. They live in a module of
// their own that the platform loads when it first needs them, so that a
// machine without them still runs, with the built-in US key map and no
// typing through the X server.
#pragma once

#include <SupportDefs.h>

#include <cstddef>

// The keyboard states a layout is read in, in this order: no modifier,
// shift, caps lock, caps lock and shift, then the same four with the third
// level selected.
constexpr int32 kXkbStateCount = 8;

struct XkbKeyText {
    uint32 keysym; // 0 for none
    char text[8];  // its UTF-8 text, empty for none
};

struct XkbLayoutDescription {
    // Per raw key code, its keysym and text in each state (with num lock on).
    XkbKeyText keys[128][kXkbStateCount];
    // The raw key code of the key that selects the third level, or -1.
    int32 levelThreeKey;
};

// Spare X keycodes borrowed for typing characters no key has.
struct XkbX11Typing;

extern "C" {
// Compiles the layout (empty variant and options for none) and reads it at
// the raw key codes whose Linux key codes linuxKeys gives (-1 for none).
// False with error filled when libxkbcommon cannot compile it.
typedef bool (*XkbDescribeLayoutFunction)(const char* layout, const char* variant,
                                          const char* options, const int32* linuxKeys,
                                          XkbLayoutDescription* description, char* error,
                                          size_t errorSize);
// The same for the keymap the X server at DISPLAY has (through
// libxkbcommon-x11): false with error filled when it cannot be read.
typedef bool (*XkbDescribeX11LayoutFunction)(const int32* linuxKeys,
                                             XkbLayoutDescription* description, char* error,
                                             size_t errorSize);
// The first layout and variant and the options of the X server's keyboard
// (the root window's _XKB_RULES_NAMES), when one is reachable at DISPLAY.
typedef bool (*XkbX11RulesNamesFunction)(char* layout, char* variant, char* options, size_t size);
// Connects to the X server at DISPLAY; null when there is none. Of these
// Linux keys (which the caller can press), those the server leaves without
// keysyms are spare keycodes to borrow; there may be none.
typedef XkbX11Typing* (*XkbX11OpenFunction)(const uint16* spareLinuxKeys, size_t count);
// Gives a spare keycode the character's keysym and answers its Linux key
// code, or -1 for a character no keysym stands for, or when there is no
// spare keycode.
typedef int32 (*XkbX11BorrowFunction)(XkbX11Typing* typing, uint32 codePoint);
// Waits, at most timeoutMs, for the server to have seen the key go down (or
// up); false when it did not in time. The server reads a device's records
// in order, so it has then read every record written before.
typedef bool (*XkbX11AwaitKeyFunction)(XkbX11Typing* typing, uint16 linuxKey, bool down,
                                       int32 timeoutMs);
// Locks the server's keyboard to group (0 is the first layout), when it has
// more than one and another is locked; answers the group locked before, or
// -1 when nothing changed.
typedef int32 (*XkbX11LockGroupFunction)(XkbX11Typing* typing, int32 group);
// Gives every borrowed keycode back its empty mapping.
typedef void (*XkbX11GiveBackFunction)(XkbX11Typing* typing);
// Gives back what is borrowed and disconnects.
typedef void (*XkbX11CloseFunction)(XkbX11Typing* typing);
}

// The module's functions, or null when it or its libraries cannot be loaded.
struct XkbModule {
    XkbDescribeLayoutFunction describeLayout;
    XkbDescribeX11LayoutFunction describeX11Layout;
    XkbX11RulesNamesFunction x11RulesNames;
    XkbX11OpenFunction x11Open;
    XkbX11BorrowFunction x11Borrow;
    XkbX11AwaitKeyFunction x11AwaitKey;
    XkbX11LockGroupFunction x11LockGroup;
    XkbX11GiveBackFunction x11GiveBack;
    XkbX11CloseFunction x11Close;
};
const XkbModule* LoadXkbModule();
