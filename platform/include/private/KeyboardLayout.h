// Which keyboard layout the key map follows, and building key maps from
// layouts through libxkbcommon (platform/include/private/XkbModule.h).
#pragma once

#include <InterfaceDefs.h>

#include <string>
#include <string_view>

struct KeyboardLayoutNames {
    std::string layout;
    std::string variant;
    std::string options; // comma-separated, as XKB takes them
    // Where they were found, to say so: "--layout", "XKB_DEFAULT_LAYOUT",
    // "the X server", a file's path, or "the default".
    std::string source;
    // The X server's own keymap is read instead of one made from the
    // names, which the server announces but setxkbmap may leave as they
    // were.
    bool serverKeymap = false;

    // "de", "us:dvorak", with the options after a blank; "the X server's"
    // for the server's keymap.
    std::string Describe() const;
};

// "LAYOUT[:VARIANT]", as given on a command line; false for an empty or
// malformed one (blanks, a second colon, an empty part).
bool ParseLayoutArgument(std::string_view text, KeyboardLayoutNames* names);

// The desktop's layout, from the first of these that names one:
// XKB_DEFAULT_LAYOUT (with XKB_DEFAULT_VARIANT and XKB_DEFAULT_OPTIONS), the
// X server at DISPLAY, /etc/default/keyboard, then
// /etc/X11/xorg.conf.d/00-keyboard.conf; else "us". systemRoot is put before
// the two files' paths (tests give a folder of their own).
KeyboardLayoutNames FindDesktopKeyboardLayout(const std::string& systemRoot = "");

// True for the layout the built-in tables are: "us", no variant, no options,
// not the X server's.
bool IsBuiltInLayout(const KeyboardLayoutNames& names);

// A key map for the layout and its character buffer, in get_key_map's form.
// False with error set when libxkbcommon, its module or its data cannot
// give one; the built-in layout needs none of them.
bool BuildKeyMap(const KeyboardLayoutNames& names, key_map* map, std::string* chars,
                 std::string* error);

// The same, always through libxkbcommon: for the built-in layout, the key
// map that its tables must equal.
bool BuildXkbKeyMap(const KeyboardLayoutNames& names, key_map* map, std::string* chars,
                    std::string* error);

// From now on get_key_map answers the key map of this layout. False with
// error set, and the key map left as it was, when it cannot be built.
bool SetKeyboardLayout(const KeyboardLayoutNames& names, std::string* error);

// The layout get_key_map follows: the one set, else the desktop's (found on
// first use; when it cannot be built, the built-in one, said once on
// standard error).
KeyboardLayoutNames CurrentKeyboardLayout();
