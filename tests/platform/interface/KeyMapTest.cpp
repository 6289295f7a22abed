#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class KeyMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        get_key_map(&fMap, &fChars);
        ASSERT_NE(fMap, nullptr);
        ASSERT_NE(fChars, nullptr);
    }
    void TearDown() override {
        std::free(fMap);
        std::free(fChars);
    }

    std::string Text(const int32* table, int code) const {
        const int32 offset = table[code];
        return std::string(fChars + offset + 1, static_cast<uint8>(fChars[offset]));
    }

    // The first key whose text in the table is exactly the character.
    int FindKey(const int32* table, char c) const {
        for (int code = 0; code < 128; code++) {
            if (Text(table, code) == std::string(1, c))
                return code;
        }
        return -1;
    }

    key_map* fMap = nullptr;
    char* fChars = nullptr;
};

TEST_F(KeyMapTest, EveryPrintableAsciiCharacterHasAKey) {
    for (char c = 0x20; c < 0x7f; c++) {
        EXPECT_TRUE(FindKey(fMap->normal_map, c) >= 0 || FindKey(fMap->shift_map, c) >= 0)
            << "no key types '" << c << "'";
    }
}

TEST_F(KeyMapTest, ModifierKeyFieldsNameTheModifierKeys) {
    const struct {
        uint32 key_map::*field;
        uint32 code;
    } rows[] = {
        {&key_map::caps_key, 0x3b},         {&key_map::scroll_key, 0x0f},
        {&key_map::num_key, 0x22},          {&key_map::menu_key, 0x68},
        {&key_map::left_shift_key, 0x4b},   {&key_map::right_shift_key, 0x56},
        {&key_map::left_command_key, 0x5d}, {&key_map::right_command_key, 0x5f},
        {&key_map::left_control_key, 0x5c}, {&key_map::right_control_key, 0x60},
        {&key_map::left_option_key, 0x66},  {&key_map::right_option_key, 0x67},
    };
    for (const auto& row : rows)
        EXPECT_EQ(fMap->*row.field, row.code);

    // Shift, control, command, option, caps and num lock type nothing.
    for (uint32 code : {0x3bu, 0x22u, 0x4bu, 0x56u, 0x5cu, 0x5du, 0x5fu, 0x60u, 0x66u, 0x67u})
        EXPECT_EQ(Text(fMap->normal_map, code), "") << std::hex << code;
}

TEST_F(KeyMapTest, KeysSitAtTheirRawCodes) {
    const struct {
        int code;
        const char* normal;
        const char* shifted;
    } rows[] = {
        {0x11, "`", "~"},       {0x12, "1", "!"},       {0x1b, "0", ")"},
        {0x1d, "=", "+"},       {0x27, "q", "Q"},       {0x33, "\\", "|"},
        {0x3c, "a", "A"},       {0x46, "'", "\""},      {0x4c, "z", "Z"},
        {0x55, "/", "?"},       {0x5e, " ", " "},       {0x01, "\x1b", "\x1b"},
        {0x02, "\x10", "\x10"}, {0x0e, "\x10", "\x10"}, {0x0f, "\x10", "\x10"},
        {0x10, "\x10", "\x10"}, {0x1e, "\x08", "\x08"}, {0x26, "\t", "\t"},
        {0x47, "\n", "\n"},     {0x1f, "\x05", "\x05"}, {0x20, "\x01", "\x01"},
        {0x35, "\x04", "\x04"}, {0x21, "\x0b", "\x0b"}, {0x36, "\x0c", "\x0c"},
        {0x34, "\x7f", "\x7f"}, {0x57, "\x1e", "\x1e"}, {0x62, "\x1f", "\x1f"},
        {0x61, "\x1c", "\x1c"}, {0x63, "\x1d", "\x1d"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Text(fMap->normal_map, row.code), row.normal) << std::hex << row.code;
        EXPECT_EQ(Text(fMap->shift_map, row.code), row.shifted) << std::hex << row.code;
    }
}

TEST_F(KeyMapTest, CapsLockShiftsLettersOnlyAndControlGivesControlCodes) {
    for (char letter = 'a'; letter <= 'z'; letter++) {
        const int code = FindKey(fMap->normal_map, letter);
        ASSERT_GE(code, 0) << letter;
        const std::string upper(1, static_cast<char>(letter - 'a' + 'A'));
        EXPECT_EQ(Text(fMap->caps_map, code), upper);
        EXPECT_EQ(Text(fMap->caps_shift_map, code), std::string(1, letter));
        EXPECT_EQ(Text(fMap->option_caps_map, code), upper);
        EXPECT_EQ(Text(fMap->control_map, code),
                  std::string(1, static_cast<char>(letter - 'a' + 1)));
    }
    // Caps lock leaves digits alone; with shift they are shifted.
    EXPECT_EQ(Text(fMap->caps_map, 0x12), "1");
    EXPECT_EQ(Text(fMap->caps_shift_map, 0x12), "!");
}

TEST_F(KeyMapTest, CopiesAreIndependent) {
    fMap->normal_map[0x3c] = 0;
    fChars[0] = 9;
    key_map* other = nullptr;
    char* otherChars = nullptr;
    get_key_map(&other, &otherChars);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(otherChars, nullptr);
    EXPECT_EQ(otherChars[0], 0);
    const int32 offset = other->normal_map[0x3c];
    EXPECT_EQ(std::string(otherChars + offset + 1, static_cast<uint8>(otherChars[offset])), "a");
    std::free(other);
    std::free(otherChars);
}

} // namespace
