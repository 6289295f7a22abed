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

extern "C" {
// Compiles the layout (empty variant and options for none) and reads it at
// the raw key codes whose Linux key codes linuxKeys gives (-1 for none).
// False with error filled when libxkbcommon cannot compile it.
typedef bool (*XkbDescribeLayoutFunction)(const char* layout, const char* variant,
                                          const char* options, const int32* linuxKeys,
                                          XkbLayoutDescription* description, char* error,
                                          size_t errorSize);
// The first layout and variant and the options of the X server's keyboard
// (the root window's _XKB_RULES_NAMES), when one is reachable at DISPLAY.
typedef bool (*XkbX11RulesNamesFunction)(char* layout, char* variant, char* options, size_t size);
}

// The module's functions, or null when it or its libraries cannot be loaded.
struct XkbModule {
    XkbDescribeLayoutFunction describeLayout;
    XkbX11RulesNamesFunction x11RulesNames;
};
const XkbModule* LoadXkbModule();
