#include <Message.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(MessageTest, ConstructionAndCopyAreDeep) {
    EXPECT_EQ(BMessage().what, 0u);
    BMessage original('abcd');
    original.AddInt32("n", 1);
    BMessage inner('innr');
    inner.AddString("s", "deep");
    original.AddMessage("inner", &inner);

    BMessage copy(original);
    BMessage assigned;
    assigned = original;
    original.ReplaceInt32("n", 2);
    original.RemoveName("inner");

    for (const BMessage* m : {&copy, &assigned}) {
        EXPECT_EQ(m->what, uint32('abcd'));
        int32 n = 0;
        EXPECT_EQ(m->FindInt32("n", &n), B_OK);
        EXPECT_EQ(n, 1);
        BMessage found;
        ASSERT_EQ(m->FindMessage("inner", &found), B_OK);
        EXPECT_EQ(found, inner);
    }
    EXPECT_NE(copy, original);
}

// One row per way a lookup can fail; the out value must survive each.
TEST(MessageTest, FailedFindLeavesOutValueAlone) {
    BMessage m;
    m.AddInt32("int", 7);
    m.AddString("text", "x");
    struct Row {
        const char* name;
        int32 index;
        status_t expected;
    } rows[] = {
        {"int", 0, B_OK},        {"missing", 0, B_NAME_NOT_FOUND}, {"text", 0, B_BAD_TYPE},
        {"int", 1, B_BAD_INDEX}, {"int", -1, B_BAD_INDEX},         {nullptr, 0, B_BAD_VALUE},
    };
    for (const Row& row : rows) {
        int32 out = 12345;
        EXPECT_EQ(m.FindInt32(row.name, row.index, &out), row.expected)
            << (row.name ? row.name : "NULL");
        EXPECT_EQ(out, row.expected == B_OK ? 7 : 12345);
    }
    const char* text = "untouched";
    EXPECT_EQ(m.FindString("int", &text), B_BAD_TYPE);
    EXPECT_STREQ(text, "untouched");
    BMessage out('keep');
    out.AddBool("b", true);
    EXPECT_EQ(m.FindMessage("int", &out), B_BAD_TYPE);
    EXPECT_EQ(out.what, uint32('keep'));
    EXPECT_TRUE(out.HasData("b", B_BOOL_TYPE));
}

TEST(MessageTest, FoundMessageReplacesWholeOutMessage) {
    BMessage inner('innr');
    inner.AddInt8("only", 3);
    BMessage m;
    m.AddMessage("inner", &inner);
    BMessage out('old ');
    out.AddString("stale", "gone");
    ASSERT_EQ(m.FindMessage("inner", &out), B_OK);
    EXPECT_EQ(out, inner);
    EXPECT_FALSE(out.HasData("stale", B_ANY_TYPE));

    // Finding into the message itself must not read freed storage.
    ASSERT_EQ(m.FindMessage("inner", &m), B_OK);
    EXPECT_EQ(m, inner);
}

TEST(MessageTest, FieldIsAnArrayOfOneType) {
    BMessage m;
    ASSERT_EQ(m.AddInt32("v", 1), B_OK);
    ASSERT_EQ(m.AddInt32("v", 2), B_OK);
    EXPECT_EQ(m.AddString("v", "no"), B_BAD_TYPE);
    EXPECT_EQ(m.AddData("v", B_UINT32_TYPE, "abcd", 4), B_BAD_TYPE);
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(m.GetInfo("v", &type, &count), B_OK);
    EXPECT_EQ(type, uint32(B_INT32_TYPE));
    EXPECT_EQ(count, 2);
    int32 second = 0;
    EXPECT_EQ(m.FindInt32("v", 1, &second), B_OK);
    EXPECT_EQ(second, 2);
}

TEST(MessageTest, AddDataFixedSizeAndCount) {
    BMessage m;
    const char a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    ASSERT_EQ(m.AddData("raw", B_RAW_TYPE, a, 3, true, 2), B_OK);
    ASSERT_EQ(m.AddData("raw", B_RAW_TYPE, b, 3), B_OK);
    EXPECT_EQ(m.AddData("raw", B_RAW_TYPE, a, 2), B_BAD_VALUE);
    ASSERT_EQ(m.AddData("var", B_RAW_TYPE, a, 3, false), B_OK);
    EXPECT_EQ(m.AddData("var", B_RAW_TYPE, a, 1, false), B_OK);
    const void* data;
    ssize_t size;
    ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, 1, &data, &size), B_OK);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(data, b, 3), 0);
    ASSERT_EQ(m.FindData("var", B_ANY_TYPE, 1, &data, &size), B_OK);
    EXPECT_EQ(size, 1);
}

TEST(MessageTest, FlattenRoundTrip) {
    BMessage m('rnd1');
    m.AddInt32("key", 38);
    m.AddString("name", "hello");
    m.AddPoint("where", BPoint(1.5f, -2));
    BMessage inner('innr');
    inner.AddRect("frame", BRect(0, 0, 1023, 767));
    m.AddMessage("inner", &inner);

    ssize_t size = m.FlattenedSize();
    std::string bytes(static_cast<size_t>(size), '\0');
    ASSERT_EQ(m.Flatten(bytes.data(), size), B_OK);
    BMessage back;
    ASSERT_EQ(back.Unflatten(bytes.data(), size), B_OK);
    EXPECT_EQ(back, m);
    BMessage fromHeader;
    ASSERT_EQ(fromHeader.Unflatten(bytes.data()), B_OK);
    EXPECT_EQ(fromHeader, m);
}

} // namespace
