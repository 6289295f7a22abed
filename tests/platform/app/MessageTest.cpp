#include "MessageFixtures.h"

#include <Message.h>

#include <Messenger.h>
#include <utility>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

    // A move takes the fields and leaves its source empty and usable.
    BMessage moved(std::move(copy));
    BMessage moveAssigned;
    moveAssigned = std::move(assigned);
    for (const BMessage* m : {&moved, &moveAssigned}) {
        EXPECT_EQ(m->what, uint32('abcd'));
        EXPECT_EQ(m->CountNames(B_ANY_TYPE), 2);
    }
    for (BMessage* source : {&copy, &assigned}) {
        EXPECT_TRUE(source->IsEmpty());
        EXPECT_EQ(source->AddInt32("n", 3), B_OK);
    }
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

// Looks up an absent name, an index on either side of the field's values and
// a field of another type; each must fail and leave the out value as it was.
template <typename T>
void ExpectFailedFindsKeep(const BMessage& m, const char* field, const T& sentinel,
                           status_t (BMessage::*find)(const char*, int32, T*) const) {
    const char* otherType = std::strcmp(field, "string") == 0 ? "int32" : "string";
    const struct {
        const char* name;
        int32 index;
        status_t expected;
    } kLookups[] = {
        {"missing", 0, B_NAME_NOT_FOUND},
        {field, 5, B_BAD_INDEX},
        {field, -1, B_BAD_INDEX},
        {otherType, 0, B_BAD_TYPE},
    };
    for (const auto& lookup : kLookups) {
        T out = sentinel;
        EXPECT_EQ((m.*find)(lookup.name, lookup.index, &out), lookup.expected)
            << field << " as " << lookup.name << "[" << lookup.index << "]";
        EXPECT_TRUE(out == sentinel) << field << " as " << lookup.name;
    }
}

TEST(MessageTest, FailedFindOfEveryTypeLeavesOutValueAlone) {
    const BMessage m = MessageOfEveryType();
    int target = 0;
    BMessage message('keep');
    message.AddBool("b", true);
    ExpectFailedFindsKeep<bool>(m, "bool", true, &BMessage::FindBool);
    ExpectFailedFindsKeep<int8>(m, "int8", 99, &BMessage::FindInt8);
    ExpectFailedFindsKeep<int16>(m, "int16", 999, &BMessage::FindInt16);
    ExpectFailedFindsKeep<int32>(m, "int32", 12345, &BMessage::FindInt32);
    ExpectFailedFindsKeep<int64>(m, "int64", int64(1) << 40, &BMessage::FindInt64);
    ExpectFailedFindsKeep<float>(m, "float", 7.5f, &BMessage::FindFloat);
    ExpectFailedFindsKeep<double>(m, "double", 7.25, &BMessage::FindDouble);
    ExpectFailedFindsKeep<const char*>(m, "string", "untouched", &BMessage::FindString);
    ExpectFailedFindsKeep<BString>(m, "string", BString("untouched"), &BMessage::FindString);
    ExpectFailedFindsKeep<BPoint>(m, "point", BPoint(9, 9), &BMessage::FindPoint);
    ExpectFailedFindsKeep<BRect>(m, "rect", BRect(1, 2, 3, 4), &BMessage::FindRect);
    ExpectFailedFindsKeep<void*>(m, "pointer", &target, &BMessage::FindPointer);
    ExpectFailedFindsKeep<BMessage>(m, "child", message, &BMessage::FindMessage);

    const void* data = &target;
    ssize_t size = 77;
    EXPECT_EQ(m.FindData("raw", B_RAW_TYPE, 2, &data, &size), B_BAD_INDEX);
    EXPECT_EQ(m.FindData("raw", B_STRING_TYPE, 0, &data, &size), B_BAD_TYPE);
    EXPECT_EQ(data, &target);
    EXPECT_EQ(size, 77);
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

// Messages found in one unflattened message, and copies of them, share
// their fields until they change: a change must show in none of the others,
// nor in what flattens from the message they were found in.
TEST(MessageTest, FoundMessagesChangeAlone) {
    const BMessage everything = MessageOfEveryType();
    const std::string bytes = Flattened(everything);
    BMessage outer;
    ASSERT_EQ(outer.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);

    BMessage child, again;
    ASSERT_EQ(outer.FindMessage("child", &child), B_OK);
    ASSERT_EQ(outer.FindMessage("child", &again), B_OK);
    const BMessage untouched = again;
    BMessage copy(child);
    ASSERT_EQ(child.ReplaceInt32("depth", 2), B_OK);
    ASSERT_EQ(copy.AddString("added", "x"), B_OK);
    BMessage grandchild;
    ASSERT_EQ(again.FindMessage("grandchild", &grandchild), B_OK);
    ASSERT_EQ(grandchild.RemoveName("leaf"), B_OK);
    EXPECT_TRUE(grandchild.IsEmpty());

    int32 depth = 0;
    EXPECT_EQ(child.FindInt32("depth", &depth), B_OK);
    EXPECT_EQ(depth, 2);
    EXPECT_TRUE(copy.HasData("added", B_STRING_TYPE));
    EXPECT_FALSE(child.HasData("added", B_ANY_TYPE));
    EXPECT_EQ(again, untouched);
    EXPECT_EQ(again.FindInt32("depth", &depth), B_OK);
    EXPECT_EQ(depth, 1);
    ASSERT_EQ(again.FindMessage("grandchild", &grandchild), B_OK);
    EXPECT_TRUE(grandchild.HasData("leaf", B_STRING_TYPE));
    EXPECT_EQ(outer, everything);
    EXPECT_EQ(Flattened(outer), bytes);

    // A changed found message nests as it now is, its code included.
    child.what = 'chg2';
    BMessage holder;
    ASSERT_EQ(holder.AddMessage("changed", &child), B_OK);
    BMessage back;
    ASSERT_EQ(holder.FindMessage("changed", &back), B_OK);
    EXPECT_EQ(back, child);
    EXPECT_EQ(back.what, uint32('chg2'));
}

// A nested value answers its flattened bytes, however it came in, and what
// was found from a message stays whole after that message is gone.
TEST(MessageTest, NestedValuesKeepTheirBytes) {
    BMessage inner('innr');
    inner.AddString("s", "deep");
    BMessage grand('grnd');
    grand.AddInt32("n", 7);
    inner.AddMessage("grand", &grand);
    const std::string innerBytes = Flattened(inner);

    BMessage added;
    added.AddMessage("m", &inner);
    // Every value of a fixed-size field has the one size.
    added.AddData("fixed", B_MESSAGE_TYPE, innerBytes.data(),
                  static_cast<ssize_t>(innerBytes.size()), true);
    added.AddData("fixed", B_MESSAGE_TYPE, innerBytes.data(),
                  static_cast<ssize_t>(innerBytes.size()), true);
    BMessage unflattened;
    const std::string bytes = Flattened(added);
    ASSERT_EQ(unflattened.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(Flattened(unflattened), bytes);

    BMessage found;
    for (const BMessage* m : {&added, &unflattened}) {
        for (const char* name : {"m", "fixed"}) {
            const void* data;
            ssize_t size;
            ASSERT_EQ(m->FindData(name, B_MESSAGE_TYPE, name[0] == 'm' ? 0 : 1, &data, &size),
                      B_OK);
            EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)),
                      innerBytes)
                << name;
            ASSERT_EQ(m->FindMessage(name, &found), B_OK);
            EXPECT_EQ(found, inner) << name;
        }
    }

    ASSERT_EQ(unflattened.ReplaceData("fixed", B_MESSAGE_TYPE, 0, innerBytes.data(),
                                      static_cast<ssize_t>(innerBytes.size())),
              B_OK);
    unflattened.RemoveData("fixed", 1);
    unflattened.MakeEmpty();
    added.MakeEmpty();
    const void* data;
    ssize_t size;
    ASSERT_EQ(found.FindData("grand", B_MESSAGE_TYPE, 0, &data, &size), B_OK);
    EXPECT_EQ(std::string(static_cast<const char*>(data), static_cast<size_t>(size)),
              Flattened(grand));
    EXPECT_EQ(Flattened(found), innerBytes);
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
    EXPECT_EQ(m.AddData("var", B_RAW_TYPE, nullptr, 0, false), B_OK);
    EXPECT_EQ(m.ReplaceData("var", B_RAW_TYPE, 0, nullptr, 0), B_OK);
    EXPECT_EQ(m.AddData("var", B_RAW_TYPE, nullptr, 1, false), B_BAD_VALUE);
    EXPECT_EQ(m.AddData("zero", B_RAW_TYPE, a, 0, true), B_BAD_VALUE);
    const void* data;
    ssize_t size;
    ASSERT_EQ(m.FindData("raw", B_RAW_TYPE, 1, &data, &size), B_OK);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(std::memcmp(data, b, 3), 0);
    ASSERT_EQ(m.FindData("var", B_ANY_TYPE, 1, &data, &size), B_OK);
    EXPECT_EQ(size, 1);
    ASSERT_EQ(m.FindData("var", B_RAW_TYPE, 0, &data, &size), B_OK);
    EXPECT_EQ(size, 0);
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

std::vector<int32> Int32s(const BMessage& m, const char* name) {
    std::vector<int32> values;
    int32 value;
    while (m.FindInt32(name, static_cast<int32>(values.size()), &value) == B_OK)
        values.push_back(value);
    return values;
}

// Each row runs on a fresh copy of the same message; a failing operation
// must leave the message as it was.
TEST(MessageTest, AddReplaceRemoveTable) {
    BMessage base;
    base.AddInt32("v", 1);
    base.AddInt32("v", 2);
    base.AddInt32("v", 3);
    base.AddString("s", "a");
    using Op = std::function<status_t(BMessage&)>;
    struct Row {
        const char* what;
        Op op;
        status_t expected;
        std::vector<int32> valuesAfter;
    } rows[] = {
        {"add appends", [](BMessage& m) { return m.AddInt32("v", 4); }, B_OK, {1, 2, 3, 4}},
        {"add other type", [](BMessage& m) { return m.AddInt64("v", 4); }, B_BAD_TYPE, {1, 2, 3}},
        {"add NULL name",
         [](BMessage& m) { return m.AddInt32(nullptr, 4); },
         B_BAD_VALUE,
         {1, 2, 3}},
        {"add NULL string",
         [](BMessage& m) { return m.AddString("t", static_cast<const char*>(nullptr)); },
         B_BAD_VALUE,
         {1, 2, 3}},
        {"add name too long",
         [](BMessage& m) { return m.AddInt32(std::string(256, 'n').c_str(), 1); },
         B_NAME_TOO_LONG,
         {1, 2, 3}},
        {"replace", [](BMessage& m) { return m.ReplaceInt32("v", 1, 20); }, B_OK, {1, 20, 3}},
        {"replace first", [](BMessage& m) { return m.ReplaceInt32("v", 10); }, B_OK, {10, 2, 3}},
        {"replace past the end",
         [](BMessage& m) { return m.ReplaceInt32("v", 3, 9); },
         B_BAD_INDEX,
         {1, 2, 3}},
        {"replace other type",
         [](BMessage& m) { return m.ReplaceInt32("s", 0, 9); },
         B_BAD_TYPE,
         {1, 2, 3}},
        {"replace absent",
         [](BMessage& m) { return m.ReplaceInt32("none", 0, 9); },
         B_NAME_NOT_FOUND,
         {1, 2, 3}},
        {"replace wrong size",
         [](BMessage& m) { return m.ReplaceData("v", B_INT32_TYPE, 0, "ab", 2); },
         B_BAD_VALUE,
         {1, 2, 3}},
        {"remove one", [](BMessage& m) { return m.RemoveData("v", 0); }, B_OK, {2, 3}},
        {"remove past the end",
         [](BMessage& m) { return m.RemoveData("v", 3); },
         B_BAD_INDEX,
         {1, 2, 3}},
        {"remove name", [](BMessage& m) { return m.RemoveName("v"); }, B_OK, {}},
        {"remove absent name",
         [](BMessage& m) { return m.RemoveName("none"); },
         B_NAME_NOT_FOUND,
         {1, 2, 3}},
    };
    for (const Row& row : rows) {
        BMessage m(base);
        EXPECT_EQ(row.op(m), row.expected) << row.what;
        EXPECT_EQ(Int32s(m, "v"), row.valuesAfter) << row.what;
        if (row.expected != B_OK) {
            EXPECT_EQ(m, base) << row.what;
        }
    }
}

// Replacing at a field's position answers and changes what replacing by its
// name does, and a message that shares its fields changes alone.
TEST(MessageTest, ReplaceDataAtAPositionIsReplacingByName) {
    BMessage base;
    base.AddInt32("v", 1);
    base.AddInt32("v", 2);
    base.AddString("s", "a");
    EXPECT_EQ(base.FieldIndex("v"), 0);
    EXPECT_EQ(base.FieldIndex("s"), 1);
    EXPECT_EQ(base.FieldIndex("none"), -1);
    EXPECT_EQ(base.FieldIndex(nullptr), -1);
    const char* names[] = {"v", "s"};
    const struct {
        const char* what;
        int32 field;
        type_code type;
        int32 index;
        std::string bytes;
        status_t expected;
    } rows[] = {
        {"number", 0, B_INT32_TYPE, 1, std::string("\x07\0\0\0", 4), B_OK},
        {"longer text", 1, B_STRING_TYPE, 0, std::string("abc", 4), B_OK},
        {"text without NUL", 1, B_STRING_TYPE, 0, "ab", B_BAD_VALUE},
        {"other type", 0, B_INT64_TYPE, 0, std::string(8, '\0'), B_BAD_TYPE},
        {"wrong size", 0, B_INT32_TYPE, 0, "ab", B_BAD_VALUE},
        {"past the values", 0, B_INT32_TYPE, 2, std::string(4, '\0'), B_BAD_INDEX},
        {"no field there", 2, B_INT32_TYPE, 0, std::string(4, '\0'), B_BAD_INDEX},
        {"negative position", -1, B_INT32_TYPE, 0, std::string(4, '\0'), B_BAD_INDEX},
    };
    for (const auto& row : rows) {
        BMessage byPosition(base);
        EXPECT_EQ(byPosition.ReplaceDataAt(row.field, row.type, row.index, row.bytes.data(),
                                           static_cast<ssize_t>(row.bytes.size())),
                  row.expected)
            << row.what;
        BMessage byName(base);
        if (row.field == 0 || row.field == 1) {
            EXPECT_EQ(byName.ReplaceData(names[row.field], row.type, row.index, row.bytes.data(),
                                         static_cast<ssize_t>(row.bytes.size())),
                      row.expected)
                << row.what;
        }
        EXPECT_EQ(byPosition, byName) << row.what;
    }

    BMessage outer;
    outer.AddMessage("inner", &base);
    BMessage found;
    ASSERT_EQ(outer.FindMessage("inner", &found), B_OK);
    const int32 seven = 7;
    ASSERT_EQ(found.ReplaceDataAt(0, B_INT32_TYPE, 0, &seven, sizeof(seven)), B_OK);
    EXPECT_EQ(Int32s(found, "v"), (std::vector<int32>{7, 2}));
    BMessage foundAgain;
    ASSERT_EQ(outer.FindMessage("inner", &foundAgain), B_OK);
    EXPECT_EQ(foundAgain, base);
}

TEST(MessageTest, RemovingTheLastValueRemovesTheField) {
    BMessage m;
    m.AddString("s", "a");
    m.AddInt32("n", 1);
    ASSERT_EQ(m.RemoveData("s"), B_OK);
    EXPECT_FALSE(m.HasData("s", B_ANY_TYPE));
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 1);
    ASSERT_EQ(m.RemoveName("n"), B_OK);
    EXPECT_TRUE(m.IsEmpty());
}

TEST(MessageTest, ReplaceStringMayChangeItsLength) {
    BMessage m;
    m.AddString("s", "short");
    ASSERT_EQ(m.ReplaceString("s", "a much longer text"), B_OK);
    BString text;
    ASSERT_EQ(m.FindString("s", &text), B_OK);
    EXPECT_EQ(text, "a much longer text");
    ASSERT_EQ(m.ReplacePoint("s", BPoint(1, 1)), B_BAD_TYPE);
}

TEST(MessageTest, InfoAndCounts) {
    BMessage m;
    m.AddInt32("a", 1);
    m.AddString("b", "x");
    m.AddInt32("c", 1);
    m.AddInt32("c", 2);
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 3);
    EXPECT_EQ(m.CountNames(B_INT32_TYPE), 2);
    EXPECT_EQ(m.CountNames(B_RECT_TYPE), 0);

    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(m.GetInfo(B_INT32_TYPE, 1, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "c");
    EXPECT_EQ(count, 2);
    ASSERT_EQ(m.GetInfo(B_ANY_TYPE, 1, &name, &type), B_OK);
    EXPECT_STREQ(name, "b");
    EXPECT_EQ(type, uint32(B_STRING_TYPE));
    EXPECT_EQ(m.GetInfo(B_INT32_TYPE, 2, &name, &type), B_BAD_INDEX);
    EXPECT_EQ(m.GetInfo(B_RECT_TYPE, 0, &name, &type), B_BAD_TYPE);
    EXPECT_EQ(m.GetInfo(B_ANY_TYPE, 3, &name, &type), B_BAD_INDEX);
    EXPECT_EQ(m.GetInfo("none", &type), B_NAME_NOT_FOUND);

    EXPECT_TRUE(m.HasData("c", B_INT32_TYPE, 1));
    EXPECT_TRUE(m.HasData("c", B_ANY_TYPE, 1));
    EXPECT_FALSE(m.HasData("c", B_INT32_TYPE, 2));
    EXPECT_FALSE(m.HasData("c", B_STRING_TYPE));
    m.MakeEmpty();
    EXPECT_TRUE(m.IsEmpty());
}

// A message of many fields finds them through an index of their names,
// which every change (and a copy) must keep true.
TEST(MessageTest, AMessageOfManyFieldsFindsEachFieldAfterEveryChange) {
    auto name = [](int32 i) { return "field " + std::to_string(i); };
    BMessage m;
    for (int32 i = 0; i < 60; i++)
        ASSERT_EQ(m.AddInt32(name(i).c_str(), i), B_OK);
    ASSERT_EQ(m.AddInt32(name(30).c_str(), 1030), B_OK);
    EXPECT_EQ(m.AddString(name(45).c_str(), "x"), B_BAD_TYPE);
    const BMessage copy = m;
    for (int32 removed : {0, 59, 20})
        ASSERT_EQ(m.RemoveName(name(removed).c_str()), B_OK);
    EXPECT_EQ(m.RemoveName(name(20).c_str()), B_NAME_NOT_FOUND);
    // Down to a few fields, and past many again.
    for (int32 i = 1; i < 50; i++) {
        if (i != 20) {
            ASSERT_EQ(m.RemoveName(name(i).c_str()), B_OK) << i;
        }
    }
    for (int32 i = 60; i < 80; i++)
        ASSERT_EQ(m.AddInt32(name(i).c_str(), i), B_OK);

    auto expectFields = [&](const BMessage& message, const std::vector<int32>& numbers) {
        ASSERT_EQ(message.CountNames(B_ANY_TYPE), int32(numbers.size()));
        for (size_t index = 0; index < numbers.size(); index++) {
            const std::string wanted = name(numbers[index]);
            const char* found = nullptr;
            ASSERT_EQ(message.GetInfo(B_ANY_TYPE, int32(index), &found, nullptr), B_OK);
            EXPECT_EQ(found, wanted);
            int32 value = -1;
            ASSERT_EQ(message.FindInt32(wanted.c_str(), &value), B_OK) << wanted;
            EXPECT_EQ(value, numbers[index]);
        }
    };
    std::vector<int32> left;
    for (int32 i = 50; i < 80; i++)
        if (i != 59)
            left.push_back(i);
    expectFields(m, left);
    for (int32 gone : {0, 20, 30, 49, 59})
        EXPECT_FALSE(m.HasData(name(gone).c_str(), B_ANY_TYPE)) << gone;

    std::vector<int32> all(60);
    for (int32 i = 0; i < 60; i++)
        all[size_t(i)] = i;
    expectFields(copy, all);
    int32 second = 0;
    EXPECT_EQ(copy.FindInt32(name(30).c_str(), 1, &second), B_OK);
    EXPECT_EQ(second, 1030);
}

TEST(MessageTest, EqualityTable) {
    BMessage base('cmp ');
    base.AddInt32("a", 1);
    base.AddString("b", "x");
    struct Row {
        const char* what;
        std::function<void(BMessage&)> change;
        bool equal;
    } rows[] = {
        {"copy", [](BMessage&) {}, true},
        {"code", [](BMessage& m) { m.what = 'othr'; }, false},
        {"value", [](BMessage& m) { m.ReplaceInt32("a", 2); }, false},
        {"one more value", [](BMessage& m) { m.AddInt32("a", 1); }, false},
        {"one more field", [](BMessage& m) { m.AddBool("c", true); }, false},
        {"field order",
         [](BMessage& m) {
             m.RemoveName("a");
             m.AddInt32("a", 1);
         },
         false},
        {"same type code, other type",
         [](BMessage& m) {
             m.RemoveName("a");
             m.AddData("a", B_UINT32_TYPE, "\x01\0\0\0", 4);
             m.RemoveName("b");
             m.AddString("b", "x");
         },
         false},
    };
    for (const Row& row : rows) {
        BMessage m(base);
        row.change(m);
        EXPECT_EQ(m == base, row.equal) << row.what;
        EXPECT_EQ(m != base, !row.equal) << row.what;
    }
}

TEST(MessageTest, TypedValuesRoundTrip) {
    BMessage m;
    int data = 0;
    m.AddBool("bool", true);
    m.AddInt8("int8", -5);
    m.AddInt16("int16", -300);
    m.AddInt64("int64", INT64_MIN);
    m.AddFloat("float", 0.25f);
    m.AddDouble("double", -1e300);
    m.AddString("string", BString("text"));
    m.AddRect("rect", BRect(1, 2, 3, 4));
    m.AddPointer("pointer", &data);

    bool b = false;
    int8 i8 = 0;
    int16 i16 = 0;
    int64 i64 = 0;
    float f = 0;
    double d = 0;
    BRect r;
    void* p = nullptr;
    EXPECT_EQ(m.FindBool("bool", &b), B_OK);
    EXPECT_EQ(m.FindInt8("int8", &i8), B_OK);
    EXPECT_EQ(m.FindInt16("int16", &i16), B_OK);
    EXPECT_EQ(m.FindInt64("int64", &i64), B_OK);
    EXPECT_EQ(m.FindFloat("float", &f), B_OK);
    EXPECT_EQ(m.FindDouble("double", &d), B_OK);
    EXPECT_EQ(m.FindRect("rect", &r), B_OK);
    EXPECT_EQ(m.FindPointer("pointer", &p), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(i8, -5);
    EXPECT_EQ(i16, -300);
    EXPECT_EQ(i64, INT64_MIN);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(d, -1e300);
    EXPECT_EQ(r, BRect(1, 2, 3, 4));
    EXPECT_EQ(p, &data);
    // A string found points into the message.
    const char* first = nullptr;
    const char* again = nullptr;
    ASSERT_EQ(m.FindString("string", &first), B_OK);
    ASSERT_EQ(m.FindString("string", 0, &again), B_OK);
    EXPECT_EQ(first, again);
    EXPECT_STREQ(first, "text");
}

// A messenger travels as its team, port and handler token, three
// little-endian int32.
TEST(MessageTest, MessengerFieldsRoundTrip) {
    const char bytes[12] = {7, 0, 0, 0, 8, 1, 0, 0, -2, -1, -1, -1};
    BMessage m;
    ASSERT_EQ(m.AddData("target", B_MESSENGER_TYPE, bytes, sizeof(bytes)), B_OK);
    BMessenger messenger;
    ASSERT_EQ(m.FindMessenger("target", &messenger), B_OK);
    EXPECT_EQ(messenger.Team(), 7);

    BMessage again;
    ASSERT_EQ(again.AddMessenger("target", messenger), B_OK);
    const void* data;
    ssize_t size;
    ASSERT_EQ(again.FindData("target", B_MESSENGER_TYPE, &data, &size), B_OK);
    ASSERT_EQ(size, 12);
    EXPECT_EQ(std::memcmp(data, bytes, 12), 0);
    EXPECT_EQ(m, again);

    BMessenger untouched;
    EXPECT_EQ(m.FindMessenger("target", 1, &untouched), B_BAD_INDEX);
    EXPECT_EQ(untouched, BMessenger());
    EXPECT_EQ(m.AddData("short", B_MESSENGER_TYPE, bytes, 8), B_BAD_VALUE);
}

std::vector<std::string> Strings(const BMessage& m, const char* name) {
    std::vector<std::string> values;
    const char* value;
    while (m.FindString(name, static_cast<int32>(values.size()), &value) == B_OK)
        values.push_back(value);
    return values;
}

TEST(MessageTest, ValuesOfDifferentSizesStayApartWhenEdited) {
    BMessage m;
    for (const char* text : {"one", "", "three", "four"})
        m.AddString("s", text);
    ASSERT_EQ(m.ReplaceData("s", B_STRING_TYPE, 1, "two, longer", 12), B_OK);
    EXPECT_EQ(Strings(m, "s"), (std::vector<std::string>{"one", "two, longer", "three", "four"}));
    ASSERT_EQ(m.ReplaceData("s", B_STRING_TYPE, 1, "2", 2), B_OK);
    ASSERT_EQ(m.RemoveData("s", 0), B_OK);
    EXPECT_EQ(Strings(m, "s"), (std::vector<std::string>{"2", "three", "four"}));
    EXPECT_EQ(m.ReplaceData("s", B_STRING_TYPE, 0, "no NUL", 6), B_BAD_VALUE);
    ASSERT_EQ(m.AddString("s", "five"), B_OK);
    EXPECT_EQ(Strings(m, "s"), (std::vector<std::string>{"2", "three", "four", "five"}));

    BMessage back;
    std::string bytes(static_cast<size_t>(m.FlattenedSize()), '\0');
    ASSERT_EQ(m.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(Strings(back, "s"), Strings(m, "s"));
}

std::vector<std::string> RawValues(const BMessage& m, const char* name) {
    std::vector<std::string> values;
    const void* data;
    ssize_t size;
    while (m.FindData(name, B_RAW_TYPE, static_cast<int32>(values.size()), &data, &size) == B_OK)
        values.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
    return values;
}

// Values and names around the room a field keeps in itself (16 bytes), edited
// at the first, a middle and the last value, and added from the message's
// own bytes, which the addition may move.
TEST(MessageTest, ValuesAroundTheRoomHeldInPlaceSurviveEdits) {
    auto pattern = [](size_t size, char first) {
        std::string value(size, '\0');
        for (size_t i = 0; i < size; i++)
            value[i] = static_cast<char>(first + i % 23);
        return value;
    };
    for (size_t size :
         {size_t(0), size_t(1), size_t(3), size_t(15), size_t(16), size_t(17), size_t(40)}) {
        SCOPED_TRACE(size);
        std::vector<std::string> expected = {pattern(size, 'a'), pattern(size + 1, 'b'),
                                             pattern(16, 'c'), pattern(size, 'd')};
        const std::string name = pattern(size % 20 + 1, 'n');
        BMessage m;
        for (const std::string& value : expected)
            ASSERT_EQ(m.AddData(name.c_str(), B_RAW_TYPE, value.data(),
                                static_cast<ssize_t>(value.size()), false),
                      B_OK);
        ASSERT_EQ(m.RemoveData(name.c_str(), 3), B_OK);
        expected.pop_back();
        ASSERT_EQ(m.RemoveData(name.c_str(), 1), B_OK);
        expected.erase(expected.begin() + 1);
        const std::string longer = pattern(size + 20, 'e');
        ASSERT_EQ(m.ReplaceData(name.c_str(), B_RAW_TYPE, 0, longer.data(),
                                static_cast<ssize_t>(longer.size())),
                  B_OK);
        expected[0] = longer;
        const void* own;
        ssize_t ownSize;
        ASSERT_EQ(m.FindData(name.c_str(), B_RAW_TYPE, 0, &own, &ownSize), B_OK);
        ASSERT_EQ(m.AddData(name.c_str(), B_RAW_TYPE, own, ownSize, false), B_OK);
        expected.push_back(longer);
        ASSERT_EQ(m.FindData(name.c_str(), B_RAW_TYPE, 1, &own, &ownSize), B_OK);
        ASSERT_EQ(m.ReplaceData(name.c_str(), B_RAW_TYPE, 0, own, ownSize), B_OK);
        expected[0] = expected[1];
        EXPECT_EQ(RawValues(m, name.c_str()), expected);

        BMessage copy(m);
        m.MakeEmpty();
        EXPECT_EQ(RawValues(copy, name.c_str()), expected);
        std::string bytes(static_cast<size_t>(copy.FlattenedSize()), '\0');
        ASSERT_EQ(copy.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
        BMessage back;
        ASSERT_EQ(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
        EXPECT_EQ(RawValues(back, name.c_str()), expected);
        EXPECT_EQ(back, copy);
        const char* nameFound;
        ASSERT_EQ(back.GetInfo(B_RAW_TYPE, 0, &nameFound, nullptr, nullptr), B_OK);
        EXPECT_EQ(std::string(nameFound), name);
    }
}

} // namespace
