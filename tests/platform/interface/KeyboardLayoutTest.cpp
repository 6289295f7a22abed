// The key map built from a layout through libxkbcommon, and where the
// layout is found.
#include <KeyboardLayout.h>
#include <LinuxKeyCodes.h>

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct LayoutKeyMap {
    key_map map;
    std::string chars;

    std::string Text(const int32* table, int code) const {
        const int32 offset = table[code];
        return chars.substr(static_cast<size_t>(offset) + 1,
                            static_cast<uint8>(chars[static_cast<size_t>(offset)]));
    }
    std::string Text(int32 (key_map::*table)[128], int code) const {
        return Text(map.*table, code);
    }
};

LayoutKeyMap Build(const std::string& layout, const std::string& variant = "") {
    LayoutKeyMap built;
    std::string error;
    EXPECT_TRUE(BuildKeyMap({layout, variant, "", "test"}, &built.map, &built.chars, &error))
        << error;
    return built;
}

constexpr int32 (key_map::*kTables[])[128] = {
    &key_map::control_map,     &key_map::option_caps_shift_map,
    &key_map::option_caps_map, &key_map::option_shift_map,
    &key_map::option_map,      &key_map::caps_shift_map,
    &key_map::caps_map,        &key_map::shift_map,
    &key_map::normal_map,
};

// The keys beyond the layout are left out: from libxkbcommon they type
// what no key of the layout types (± on the keypad's ± key).
TEST(KeyboardLayoutTest, UsThroughLibxkbcommonIsTheBuiltInMap) {
    LayoutKeyMap builtIn = Build("us");
    LayoutKeyMap xkb;
    std::string error;
    ASSERT_TRUE(BuildXkbKeyMap({"us", "", "", "test"}, &xkb.map, &xkb.chars, &error)) << error;
    for (size_t t = 0; t < std::size(kTables); t++) {
        for (int code = 0; code <= kLastLayoutKey; code++)
            EXPECT_EQ(xkb.Text(kTables[t], code), builtIn.Text(kTables[t], code))
                << "key 0x" << std::hex << code << " table " << t;
    }
    EXPECT_EQ(xkb.Text(&key_map::normal_map, 0x69), ""); // the 102nd key's <
    EXPECT_EQ(xkb.Text(&key_map::normal_map, 0x6f), "\u00b1");
    // The fields before the tables: version and the modifier keys.
    EXPECT_EQ(std::memcmp(&xkb.map, &builtIn.map, offsetof(key_map, control_map)), 0);
}

TEST(KeyboardLayoutTest, KeysTypeWhatTheLayoutPutsOnThem) {
    const struct {
        const char* layout;
        const char* variant;
        int code;
        int32 (key_map::*table)[128];
        const char* text;
    } rows[] = {
        {"de", "", 0x2c, &key_map::normal_map, "z"},      // y's place
        {"de", "", 0x4c, &key_map::shift_map, "Y"},       // z's place
        {"de", "", 0x27, &key_map::option_map, "@"},      // AltGr+q
        {"de", "", 0x29, &key_map::option_map, "\u20ac"}, // AltGr+e
        {"de", "", 0x45, &key_map::caps_map, "\u00d6"},   // caps lock on ö
        {"fr", "", 0x13, &key_map::normal_map, "\u00e9"}, // é on 2
        {"fr", "", 0x12, &key_map::shift_map, "1"},
        {"fr", "", 0x3c, &key_map::normal_map, "q"},       // a's place
        {"ru", "", 0x3c, &key_map::normal_map, "\u0444"},  // ф
        {"ru", "", 0x3c, &key_map::control_map, "\u0444"}, // no control code for it
        {"us", "dvorak", 0x27, &key_map::normal_map, "'"},
        {"us", "dvorak", 0x4e, &key_map::control_map, "\x0a"}, // j's control code
        {"de", "", 0x58, &key_map::shift_map, "1"},            // the keypad, num lock on
    };
    for (const auto& row : rows) {
        LayoutKeyMap built = Build(row.layout, row.variant);
        EXPECT_EQ(built.Text(row.table, row.code), row.text)
            << row.layout << ":" << row.variant << " key 0x" << std::hex << row.code;
    }
}

TEST(KeyboardLayoutTest, TheThirdLevelKeyIsTheLeftOptionKey) {
    LayoutKeyMap de = Build("de");
    EXPECT_EQ(de.map.left_option_key, 0x5fu);   // AltGr, the right Alt key
    EXPECT_EQ(de.map.right_command_key, 0x66u); // the left Windows key takes its role
    EXPECT_EQ(de.map.right_option_key, 0x67u);
    LayoutKeyMap us = Build("us", "dvorak");
    EXPECT_EQ(us.map.left_option_key, 0x66u);
    EXPECT_EQ(us.map.right_command_key, 0x5fu);
}

TEST(KeyboardLayoutTest, AnUnknownLayoutOrMissingDataIsAnError) {
    key_map map;
    std::string chars;
    std::string error;
    EXPECT_FALSE(BuildKeyMap({"no-such-layout", "", "", "test"}, &map, &chars, &error));
    EXPECT_NE(error.find("no-such-layout"), std::string::npos) << error;
    setenv("XKB_CONFIG_ROOT", "/nonexistent", 1);
    error.clear();
    EXPECT_FALSE(BuildKeyMap({"de", "", "", "test"}, &map, &chars, &error));
    EXPECT_NE(error.find("xkb-data"), std::string::npos) << error;
    // The built-in layout needs no data.
    EXPECT_TRUE(BuildKeyMap({"us", "", "", "test"}, &map, &chars, &error));
    unsetenv("XKB_CONFIG_ROOT");
}

TEST(KeyboardLayoutTest, LayoutArgumentsAreCheckedWhole) {
    const struct {
        const char* text;
        bool valid;
        const char* layout;
        const char* variant;
    } rows[] = {
        {"de", true, "de", ""},
        {"us:dvorak", true, "us", "dvorak"},
        {"de:nodeadkeys", true, "de", "nodeadkeys"},
        {"", false, "", ""},
        {":dvorak", false, "", ""},
        {"us:", false, "", ""},
        {"us:dvorak:x", false, "", ""},
        {"us dvorak", false, "", ""},
        {"../us", false, "", ""},
    };
    for (const auto& row : rows) {
        KeyboardLayoutNames names;
        EXPECT_EQ(ParseLayoutArgument(row.text, &names), row.valid) << row.text;
        if (row.valid) {
            EXPECT_EQ(names.layout, row.layout);
            EXPECT_EQ(names.variant, row.variant);
            EXPECT_EQ(names.source, "--layout");
        }
    }
}

// The sources in their order: each one found only when those before it
// name nothing.
TEST(KeyboardLayoutTest, TheFirstPlaceThatNamesALayoutWins) {
    TemporaryFolder root("layout");
    std::filesystem::create_directories(root.Path("etc/default"));
    std::filesystem::create_directories(root.Path("etc/X11/xorg.conf.d"));
    unsetenv("DISPLAY");
    unsetenv("XKB_DEFAULT_LAYOUT");
    EXPECT_EQ(FindDesktopKeyboardLayout(root.Path()).Describe(), "us");
    EXPECT_EQ(FindDesktopKeyboardLayout(root.Path()).source, "the default");

    std::ofstream(root.Path("etc/X11/xorg.conf.d/00-keyboard.conf"))
        << "Section \"InputClass\"\n"
           "    Identifier \"system-keyboard\"\n"
           "    MatchIsKeyboard \"on\"\n"
           "    Option \"XkbLayout\" \"fr,us\"  # the first is in force\n"
           "    Option \"XkbVariant\" \"bepo,\"\n"
           "EndSection\n";
    EXPECT_EQ(FindDesktopKeyboardLayout(root.Path()).Describe(), "fr:bepo");

    std::ofstream(root.Path("etc/default/keyboard")) << "# KEYBOARD CONFIGURATION FILE\n"
                                                        "XKBMODEL=\"pc105\"\n"
                                                        "XKBLAYOUT=\"de\"\n"
                                                        "XKBVARIANT='nodeadkeys'\n"
                                                        // The last line has no end.
                                                        "XKBOPTIONS=ctrl:nocaps # comment";
    KeyboardLayoutNames fromFile = FindDesktopKeyboardLayout(root.Path());
    EXPECT_EQ(fromFile.Describe(), "de:nodeadkeys ctrl:nocaps");
    EXPECT_EQ(fromFile.source, root.Path("etc/default/keyboard"));

    setenv("XKB_DEFAULT_LAYOUT", "ru", 1);
    setenv("XKB_DEFAULT_OPTIONS", "grp:alt_shift_toggle", 1);
    EXPECT_EQ(FindDesktopKeyboardLayout(root.Path()).Describe(), "ru grp:alt_shift_toggle");
    unsetenv("XKB_DEFAULT_OPTIONS");
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
}

} // namespace
