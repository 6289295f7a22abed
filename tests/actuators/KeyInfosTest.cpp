#include <KeyInfos.h>

#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class KeyInfosTest : public ::testing::Test {
protected:
    void SetUp() override { InitKeyIndices(); }
    // Tests that build the tables from a made-up key map restore the real ones.
    void TearDown() override { InitKeyIndices(); }
};

// The letter keys of the built-in layout.
constexpr uint8 kKeyA = 0x3c;
constexpr uint8 kKeyZ = 0x4c;

TEST_F(KeyInfosTest, FindsKeysByNameIgnoringCase) {
    const struct {
        const char* name;
        uint8 keyCode;
    } kCases[] = {
        {"tab", 0x26},      {"TAB", 0x26},    {"Tab", 0x26},   {"Kpd Entr", 0x5b},
        {"kpd entr", 0x5b}, {"F1", 0x02},     {"esc", 0x01},   {"Space", 0x5e},
        {"PowerOn", 0x6b},  {"a", kKeyA},     {"A", kKeyA},    {"z", kKeyZ},
        {"1", 0x12},        {";", 0x45},      {"Kpd /", 0x23}, {"/", 0x55},
        {"<unset>", 0x00},  {"NoSuchKey", 0}, {"", 0},         {"Ta", 0},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(FindKeyCode(row.name), row.keyCode);
    }
}

TEST_F(KeyInfosTest, NamesAndTextsFollowTheKeyMap) {
    EXPECT_STREQ(GetKeyName(kKeyA), "A");
    EXPECT_STREQ(GetKeyUTF8(kKeyA), "A");
    EXPECT_STREQ(GetKeyName(0x12), "1");
    EXPECT_STREQ(GetKeyUTF8(0x12), "1");
    // A labelled key keeps its own text.
    EXPECT_STREQ(GetKeyName(0x26), "Tab");
    EXPECT_STREQ(GetKeyUTF8(0x26), "\t");
    EXPECT_STREQ(GetKeyName(0x5e), "Space");
    EXPECT_STREQ(GetKeyUTF8(0x5e), " ");
    // PrintScreen types a control character and has no label: no name.
    EXPECT_EQ(GetKeyName(0x0e), nullptr);
    EXPECT_STREQ(GetKeyUTF8(0x0e), "\x10");
    // A modifier key has no text and no label.
    EXPECT_EQ(GetKeyName(0x4b), nullptr);
    EXPECT_STREQ(GetKeyUTF8(0x4b), "");
    // A label stands even where the key map has only the empty text.
    EXPECT_STREQ(GetKeyName(0x6b), "PowerOn");
}

// Above the key map only the keys beyond the layout (volume, F13, ...) are
// named; none has text.
TEST_F(KeyInfosTest, CodesAboveTheKeyMapHaveNoTextAndOnlyTheirOwnNames) {
    EXPECT_EQ(GetNumKeyIndices(), 256);
    for (int keyCode = 128; keyCode < GetNumKeyIndices(); keyCode++)
        EXPECT_STREQ(GetKeyUTF8(static_cast<uint8>(keyCode)), "") << keyCode;
    const struct {
        uint8 code;
        const char* name;
    } cases[] = {{0x80, "F13"},  {0x8b, "F24"},     {0x8c, "Mute"},  {0x8e, "VolumeUp"},
                 {0x8f, "Play"}, {0xbe, "Launch4"}, {0xbf, nullptr}, {0xff, nullptr}};
    for (const auto& test : cases) {
        if (test.name == nullptr) {
            EXPECT_EQ(GetKeyName(test.code), nullptr) << int(test.code);
            continue;
        }
        EXPECT_STREQ(GetKeyName(test.code), test.name);
        EXPECT_EQ(FindKeyCode(test.name), test.code) << test.name;
    }
    // Matched without regard to case, like every name.
    EXPECT_EQ(FindKeyCode("volumeup"), 0x8e);
}

// A small key map: the character buffer holds the texts at the offsets the
// normal table names; every other key points at the empty text at 0.
class FixtureKeyMap {
public:
    FixtureKeyMap() {
        memset(&fMap, 0, sizeof(fMap));
        fBuffer.push_back('\0');
    }

    void Set(uint8 keyCode, const std::string& text) {
        fMap.normal_map[keyCode] = static_cast<int32>(fBuffer.size());
        fBuffer.push_back(static_cast<char>(text.size()));
        fBuffer += text;
    }
    void Unmap(uint8 keyCode) { fMap.normal_map[keyCode] = -1; }

    void Install() const { BPrivate::InitKeyIndicesFrom(&fMap, fBuffer.data()); }

private:
    key_map fMap;
    std::string fBuffer;
};

TEST_F(KeyInfosTest, BuildsNamesAndTextsFromAnyKeyMap) {
    FixtureKeyMap map;
    map.Set(0x40, "\xe2\x82\xac\xc3\xa9"); // five bytes: keeps the first four
    map.Set(0x41, "\xc3\xa9");             // a two-byte text is its own name
    map.Set(0x42, "q");
    map.Set(0x43, "!");
    map.Set(0x44, "\x7f");
    map.Set(0x45, " ");
    map.Set(0x46, "\xe9"); // a lone high byte is no name
    map.Set(0x26, "x");    // labelled: the label wins, the text stays as typed
    map.Unmap(0x02);       // labelled but unmapped: no name at all
    map.Set(0x6b, "p");    // the last label is still found
    map.Install();

    const struct {
        uint8 keyCode;
        const char* name;
        const char* text;
    } kCases[] = {
        {0x40, "\xe2\x82\xac\xc3", "\xe2\x82\xac\xc3"},
        {0x41, "\xc3\xa9", "\xc3\xa9"},
        {0x42, "Q", "Q"},
        {0x43, "!", "!"},
        {0x44, "\x7f", "\x7f"},
        {0x45, nullptr, " "},
        {0x46, nullptr, "\xe9"},
        {0x26, "Tab", "x"},
        {0x02, nullptr, ""},
        {0x6b, "PowerOn", "p"},
        {0x01, "Esc", ""},
        {0x30, nullptr, ""},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.keyCode);
        if (row.name == nullptr)
            EXPECT_EQ(GetKeyName(row.keyCode), nullptr);
        else
            EXPECT_STREQ(GetKeyName(row.keyCode), row.name);
        EXPECT_STREQ(GetKeyUTF8(row.keyCode), row.text);
    }
    EXPECT_EQ(FindKeyCode("q"), 0x42);
    EXPECT_EQ(FindKeyCode("F1"), 0);
}

TEST_F(KeyInfosTest, EveryCallRebuildsEveryEntry) {
    FixtureKeyMap map;
    map.Set(0x42, "q");
    map.Install();
    ASSERT_EQ(FindKeyCode("q"), 0x42);
    ASSERT_EQ(FindKeyCode("a"), 0);

    InitKeyIndices();
    EXPECT_EQ(FindKeyCode("a"), kKeyA);
    EXPECT_EQ(FindKeyCode("q"), 0x27);
    EXPECT_STREQ(GetKeyUTF8(0x42), "J");

    // Without a key map no key has a name or a text.
    BPrivate::InitKeyIndicesFrom(nullptr, nullptr);
    for (int keyCode = 0; keyCode < GetNumKeyIndices(); keyCode++) {
        EXPECT_EQ(GetKeyName(static_cast<uint8>(keyCode)), nullptr) << keyCode;
        EXPECT_STREQ(GetKeyUTF8(static_cast<uint8>(keyCode)), "") << keyCode;
    }
}

} // namespace
