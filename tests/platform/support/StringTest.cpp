#include <String.h>

#include <gtest/gtest.h>

namespace {

TEST(StringTest, BuildingAndReading) {
    BString s;
    EXPECT_EQ(s.Length(), 0);
    EXPECT_STREQ(s.String(), "");
    s += "ab";
    s += 'c';
    s += BString("de");
    s.Append('!', 3);
    s.Append("xyz", 2);
    s.Append(static_cast<const char*>(nullptr));
    EXPECT_EQ(s, "abcde!!!xy");
    EXPECT_EQ(s.Length(), 10);
    EXPECT_EQ(s.ByteAt(0), 'a');
    EXPECT_EQ(s[9], 'y');
    EXPECT_EQ(s.ByteAt(10), 0);
    EXPECT_EQ(s.ByteAt(-1), 0);

    EXPECT_EQ(BString(nullptr), "");
    EXPECT_EQ(BString("abcdef", 3), "abc");
    EXPECT_EQ(BString("ab", 10), "ab");
    BString assigned;
    assigned = "text";
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned, "");
}

TEST(StringTest, FindFirstTable) {
    const BString s("one two one");
    struct Row {
        const char* text;
        int32 from;
        int32 expected;
    } rows[] = {
        {"one", 0, 0},  {"one", 1, 8}, {"two", 0, 4},   {"three", 0, -1},
        {"one", 9, -1}, {"", 11, 11},  {"one", 12, -1}, {"one", -1, -1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(s.FindFirst(row.text, row.from), row.expected) << row.text << " " << row.from;
    EXPECT_EQ(s.FindFirst("two"), 4);
    EXPECT_EQ(s.FindFirst('t'), 4);
    EXPECT_EQ(s.FindFirst('z'), -1);
    EXPECT_EQ(s.FindFirst(static_cast<const char*>(nullptr)), -1);
}

TEST(StringTest, EditingInPlace) {
    BString s("Hello World");
    EXPECT_EQ(BString(s).ToLower(), "hello world");
    EXPECT_EQ(BString(s).ToUpper(), "HELLO WORLD");
    EXPECT_EQ(BString(s).Truncate(5), "Hello");
    EXPECT_EQ(BString(s).Truncate(50), "Hello World");
    EXPECT_EQ(BString(s).Truncate(-3), "");

    BString part("old");
    s.CopyInto(part, 6, 5);
    EXPECT_EQ(part, "World");
    s.CopyInto(part, 6, 100);
    EXPECT_EQ(part, "World");
    s.CopyInto(part, 20, 2);
    EXPECT_EQ(part, "");
    // Copying a part of a string into itself.
    s.CopyInto(s, 0, 5);
    EXPECT_EQ(s, "Hello");
}

} // namespace
