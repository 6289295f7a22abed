#include "MessageFixtures.h"

#include <DataIO.h>
#include <File.h>

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

// Little-endian bytes of a hand-made flattened message.
class Bytes {
public:
    Bytes& U8(uint32 v) {
        data += static_cast<char>(v);
        return *this;
    }
    Bytes& U16(uint32 v) { return U8(v & 0xff).U8(v >> 8 & 0xff); }
    Bytes& U32(uint32 v) { return U16(v & 0xffff).U16(v >> 16); }
    Bytes& Raw(const std::string& bytes) {
        data += bytes;
        return *this;
    }
    // A field header: type, flags, name, count.
    Bytes& Field(uint32 type, uint32 flags, const std::string& name, uint32 count) {
        return U32(type).U8(flags).U8(static_cast<uint32>(name.size())).Raw(name).U32(count);
    }
    std::string data;
};

// A whole message around the given field bytes; total overrides the size.
std::string Message(uint32 fieldCount, const std::string& fields, int64 total = -1) {
    uint32 size = total >= 0 ? static_cast<uint32>(total) : static_cast<uint32>(20 + fields.size());
    return Bytes().Raw("VMSG").U16(1).U16(0).U32(size).U32('test').U32(fieldCount).Raw(fields).data;
}

std::string Int32Field(const std::string& name) {
    return Bytes().Field(B_INT32_TYPE, 1, name, 1).U32(4).U32(42).data;
}

void ExpectEmpty(const BMessage& m) {
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.what, 0u);
}

TEST(MessageFlatteningTest, EveryTypeRoundTripsThroughBufferAndStreams) {
    BMessage original = MessageOfEveryType();
    std::string bytes = Flattened(original);
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), original.FlattenedSize());

    BMessage fromBuffer, fromHeader, fromMemory;
    ASSERT_EQ(fromBuffer.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(fromBuffer, original);
    ASSERT_EQ(fromHeader.Unflatten(bytes.data()), B_OK);
    EXPECT_EQ(fromHeader, original);
    BMemoryIO memory(bytes.data(), bytes.size());
    ASSERT_EQ(fromMemory.Unflatten(&memory), B_OK);
    EXPECT_EQ(fromMemory, original);
    EXPECT_EQ(Flattened(fromMemory), bytes);

    BMessage nested;
    ASSERT_EQ(fromBuffer.FindMessage("child", &nested), B_OK);
    BMessage leaf;
    ASSERT_EQ(nested.FindMessage("grandchild", &leaf), B_OK);
    const char* text = nullptr;
    ASSERT_EQ(leaf.FindString("leaf", &text), B_OK);
    EXPECT_STREQ(text, "bottom");
}

TEST(MessageFlatteningTest, StreamHoldsMessagesOneAfterAnother) {
    BMessage first('one '), second('two ');
    first.AddString("s", "first");
    second.AddInt64("n", 2);
    BMallocIO io;
    ssize_t size = 0;
    ASSERT_EQ(first.Flatten(&io, &size), B_OK);
    EXPECT_EQ(size, first.FlattenedSize());
    ASSERT_EQ(second.Flatten(&io), B_OK);
    io.Seek(0, SEEK_SET);

    BMessage read;
    ASSERT_EQ(read.Unflatten(&io), B_OK);
    EXPECT_EQ(read, first);
    ASSERT_EQ(read.Unflatten(&io), B_OK);
    EXPECT_EQ(read, second);
    EXPECT_NE(read.Unflatten(&io), B_OK);
    ExpectEmpty(read);
}

TEST(MessageFlatteningTest, EveryProperPrefixFails) {
    std::string bytes = Flattened(MessageOfEveryType());
    for (size_t length = 0; length < bytes.size(); length++) {
        BMessage fromBuffer = MessageOfEveryType();
        EXPECT_NE(fromBuffer.Unflatten(bytes.data(), static_cast<ssize_t>(length)), B_OK) << length;
        ExpectEmpty(fromBuffer);
        // A file cut short looks the same as a stream that ends early.
        BMemoryIO stream(bytes.data(), length);
        BMessage fromStream = MessageOfEveryType();
        EXPECT_NE(fromStream.Unflatten(&stream), B_OK) << length;
        ExpectEmpty(fromStream);
    }
}

// Beyond a handful of fields, names are checked through an index: a name
// twice is refused wherever it lies, and every other field is kept.
TEST(MessageFlatteningTest, ANameTwiceAmongManyFieldsIsRefused) {
    auto fields = [](int32 count, int32 repeated) {
        std::string bytes;
        for (int32 i = 0; i < count; i++)
            bytes += Int32Field("f" + std::to_string(i == repeated ? 3 : i));
        return Message(uint32(count), bytes);
    };
    for (int32 repeated : {4, 16, 17, 39}) {
        std::string bytes = fields(40, repeated);
        BMessage m('old ');
        EXPECT_EQ(m.Unflatten(bytes.data(), ssize_t(bytes.size())), B_BAD_DATA) << repeated;
        ExpectEmpty(m);
    }
    std::string bytes = fields(40, -1);
    BMessage m;
    ASSERT_EQ(m.Unflatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    EXPECT_EQ(m.CountNames(B_ANY_TYPE), 40);
    EXPECT_TRUE(m.HasData("f39", B_INT32_TYPE));
    EXPECT_EQ(Flattened(m), bytes);
}

// Random damage either fails cleanly or yields a message that flattens back
// to exactly the bytes it was read from (the form has one spelling).
TEST(MessageFlatteningTest, RandomCorruptionFailsCleanlyOrRoundTrips) {
    const std::string valid = Flattened(MessageOfEveryType());
    std::mt19937 random(20261222);
    std::uniform_int_distribution<size_t> position(0, valid.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), edits(1, 4);
    int parsed = 0;
    for (int round = 0; round < 4000; round++) {
        std::string bytes = valid;
        for (int e = edits(random); e > 0; e--)
            bytes[position(random)] = static_cast<char>(byte(random));
        BMessage m;
        status_t status =
            round % 2 == 0 ? m.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) : [&] {
                BMemoryIO stream(bytes.data(), bytes.size());
                return m.Unflatten(&stream);
            }();
        if (status == B_OK) {
            parsed++;
            std::string again = Flattened(m);
            EXPECT_EQ(again, bytes.substr(0, again.size())) << round;
            testing::internal::CaptureStdout();
            m.PrintToStream();
            EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
        } else {
            ExpectEmpty(m);
        }
    }
    // Damage inside values is legal, so both outcomes must have been seen.
    EXPECT_GT(parsed, 0);
    EXPECT_LT(parsed, 4000);
}

struct MalformedRow {
    const char* what;
    std::string bytes;
    status_t expected;
};

std::vector<MalformedRow> MalformedRows() {
    const std::string nul("\0", 1);
    return {
        {"empty message", Message(0, ""), B_OK},
        {"one field", Message(1, Int32Field("a")), B_OK},
        {"wrong magic", "XMSG" + Message(0, "").substr(4), B_NOT_A_MESSAGE},
        {"three bytes", "XYZ", B_BAD_DATA},
        {"the magic alone", "VMSG", B_BAD_DATA},
        {"other version", Bytes().Raw("VMSG").U16(2).U16(0).U32(20).U32(0).U32(0).data, B_BAD_DATA},
        {"header flags", Bytes().Raw("VMSG").U16(1).U16(1).U32(20).U32(0).U32(0).data, B_BAD_DATA},
        {"total over the limit", Message(0, "", (int64(64) << 20) + 1), B_MESSAGE_TOO_LARGE},
        {"total below the header", Message(0, "", 19), B_BAD_DATA},
        {"total beyond the bytes", Message(0, "", 21), B_BAD_DATA},
        {"bytes left inside total", Message(0, "x", 21), B_BAD_DATA},
        {"field count beyond the bytes", Message(0x10000000, Int32Field("a")), B_BAD_DATA},
        {"fixed count beyond the bytes",
         Message(1, Bytes().Field(B_INT32_TYPE, 1, "a", 0x40000000).U32(4).U32(1).data),
         B_BAD_DATA},
        {"variable count beyond the bytes",
         Message(1, Bytes().Field(B_STRING_TYPE, 0, "a", 0x40000000).U32(2).Raw("x" + nul).data),
         B_BAD_DATA},
        {"fixed values that fill the bytes",
         Message(1, Bytes().Field(B_RAW_TYPE, 1, "a", 2).U32(3).Raw("abcdef").data), B_OK},
        {"one fixed value more than the bytes hold",
         Message(1, Bytes().Field(B_RAW_TYPE, 1, "a", 3).U32(3).Raw("abcdef").data), B_BAD_DATA},
        {"the largest fixed count and size",
         Message(1, Bytes().Field(B_RAW_TYPE, 1, "a", 0xffffffff).U32(0xffffffff).Raw("ab").data),
         B_BAD_DATA},
        {"value size beyond the bytes",
         Message(1, Bytes().Field(B_RAW_TYPE, 0, "a", 1).U32(0xffffffff).Raw("xy").data),
         B_BAD_DATA},
        {"string of no bytes", Message(1, Bytes().Field(B_STRING_TYPE, 0, "a", 1).U32(0).data),
         B_BAD_DATA},
        {"string without its NUL",
         Message(1, Bytes().Field(B_STRING_TYPE, 0, "a", 1).U32(2).Raw("xy").data), B_BAD_DATA},
        {"duplicate name", Message(2, Int32Field("a") + Int32Field("a")), B_BAD_DATA},
        {"duplicate empty name", Message(2, Int32Field("") + Int32Field("")), B_BAD_DATA},
        {"duplicate name of another type",
         Message(2, Int32Field("m") + Bytes().Field(B_MESSAGE_TYPE, 0, "m", 1).U32(20).data +
                        Message(0, "")),
         B_BAD_DATA},
        {"NUL inside a name", Message(1, Int32Field("a" + nul + "b")), B_BAD_DATA},
        {"field of no values", Message(1, Bytes().Field(B_RAW_TYPE, 0, "a", 0).data), B_BAD_DATA},
        {"fixed size of zero", Message(1, Bytes().Field(B_RAW_TYPE, 1, "a", 3).U32(0).data),
         B_BAD_DATA},
        {"int32 of three bytes",
         Message(1, Bytes().Field(B_INT32_TYPE, 1, "a", 1).U32(3).Raw("abc").data), B_BAD_DATA},
        {"uint8 of sixteen bytes",
         Message(1, Bytes().Field(B_UINT8_TYPE, 1, "a", 1).U32(16).Raw(std::string(16, 'x')).data),
         B_OK},
        {"int32 not of fixed size",
         Message(1, Bytes().Field(B_INT32_TYPE, 0, "a", 1).U32(4).U32(1).data), B_BAD_DATA},
        {"unknown field flag",
         Message(1, Bytes().Field(B_RAW_TYPE, 2, "a", 1).U32(1).Raw("x").data), B_BAD_DATA},
        {"field of any type", Message(1, Bytes().Field(B_ANY_TYPE, 0, "a", 1).U32(1).Raw("x").data),
         B_BAD_DATA},
        {"nested message corrupt",
         Message(1, Bytes()
                        .Field(B_MESSAGE_TYPE, 0, "m", 1)
                        .U32(20)
                        .Raw("VMSG" + std::string(16, 'x'))
                        .data),
         B_BAD_DATA},
        {"nested message shorter than its value",
         Message(1,
                 Bytes().Field(B_MESSAGE_TYPE, 0, "m", 1).U32(21).Raw(Message(0, "") + "x").data),
         B_BAD_DATA},
    };
}

TEST(MessageFlatteningTest, MalformedBytesAreRefused) {
    for (const MalformedRow& row : MalformedRows()) {
        BMessage m('old ');
        m.AddInt32("stale", 1);
        status_t status = m.Unflatten(row.bytes.data(), static_cast<ssize_t>(row.bytes.size()));
        EXPECT_EQ(status, row.expected) << row.what;
        if (status != B_OK)
            ExpectEmpty(m);
        BMemoryIO stream(row.bytes.data(), row.bytes.size());
        EXPECT_EQ(m.Unflatten(&stream), row.expected) << row.what << " (stream)";
    }
}

// Reads bytes handing over the values of name, and checks that the reading
// answers what Unflatten answers, that the values handed over are name's
// values in order, and that the message keeps every other field.
void ExpectHandedOverAsUnflattened(const std::string& bytes, const char* name,
                                   const std::string& what) {
    BMemoryIO wholeStream(bytes.data(), bytes.size());
    BMessage whole;
    status_t expected = whole.Unflatten(&wholeStream);

    BMemoryIO stream(bytes.data(), bytes.size());
    BMessage rest('old ');
    rest.AddInt32("stale", 1);
    std::vector<BMessage> values;
    status_t status = rest.Unflatten(&stream, name, [&](BMessage& value) {
        values.push_back(std::move(value));
        return B_OK;
    });
    ASSERT_EQ(status, expected) << what;
    if (status != B_OK) {
        ExpectEmpty(rest);
        return;
    }
    type_code type = 0;
    std::vector<BMessage> wanted;
    if (whole.GetInfo(name, &type) == B_OK && type == B_MESSAGE_TYPE) {
        BMessage value;
        for (int32 i = 0; whole.FindMessage(name, i, &value) == B_OK; i++)
            wanted.push_back(value);
        whole.RemoveName(name);
    }
    EXPECT_EQ(values, wanted) << what;
    EXPECT_EQ(rest, whole) << what;
}

// Many values in one field, with other fields before and after it, and one
// value larger than the pieces a stream is read in.
BMessage MessageOfManyValues() {
    BMessage m('many');
    m.AddInt32("before", 1);
    for (int32 i = 0; i < 300; i++) {
        BMessage value('valu');
        value.AddInt32("index", i);
        value.AddString("text", std::string(size_t(i % 40), 'v').c_str());
        if (i == 150)
            value.AddData("large", B_RAW_TYPE, std::string(40000, 'L').data(), 40000);
        m.AddMessage("m", &value);
    }
    m.AddString("after", "end");
    return m;
}

TEST(MessageFlatteningTest, HandingOverAFieldReadsWhatUnflattenReads) {
    for (const MalformedRow& row : MalformedRows()) {
        ExpectHandedOverAsUnflattened(row.bytes, "m", row.what);
        ExpectHandedOverAsUnflattened(row.bytes, "a", row.what);
    }
    for (const BMessage& message : {MessageOfEveryType(), MessageOfManyValues()}) {
        std::string bytes = Flattened(message);
        for (const char* name : {"m", "child", "int32", "absent"})
            ExpectHandedOverAsUnflattened(bytes, name, name);
        for (size_t length = 0; length < bytes.size(); length += 1 + length / 8)
            ExpectHandedOverAsUnflattened(bytes.substr(0, length), "child", std::to_string(length));
    }
    const std::string valid = Flattened(MessageOfManyValues());
    std::mt19937 random(20261223);
    std::uniform_int_distribution<size_t> position(0, valid.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; round++) {
        std::string bytes = valid;
        bytes[position(random)] = static_cast<char>(byte(random));
        ExpectHandedOverAsUnflattened(bytes, "m", "round " + std::to_string(round));
    }
}

TEST(MessageFlatteningTest, HandingOverStopsWhenRefused) {
    BMallocIO io;
    ASSERT_EQ(MessageOfManyValues().Flatten(&io), B_OK);
    BMessage next('next');
    ASSERT_EQ(next.Flatten(&io), B_OK);

    io.Seek(0, SEEK_SET);
    BMessage m;
    int32 handed = 0;
    EXPECT_EQ(m.Unflatten(&io, "m", [&](BMessage&) { return ++handed == 3 ? B_CANCELED : B_OK; }),
              B_CANCELED);
    EXPECT_EQ(handed, 3);
    ExpectEmpty(m);

    // Read whole, the stream is left at the message that follows.
    io.Seek(0, SEEK_SET);
    ASSERT_EQ(m.Unflatten(&io, "m", [](BMessage&) { return B_OK; }), B_OK);
    BMessage after;
    ASSERT_EQ(after.Unflatten(&io), B_OK);
    EXPECT_EQ(after, next);
}

TEST(MessageFlatteningTest, BufferMayHoldMoreThanTheMessage) {
    std::string bytes = Flattened(MessageOfEveryType()) + "trailing";
    BMessage m;
    EXPECT_EQ(m.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    EXPECT_EQ(m, MessageOfEveryType());
}

// Wraps a flattened message as the one value of a message field.
std::string Wrap(const std::string& inner) {
    return Message(1, Bytes()
                          .Field(B_MESSAGE_TYPE, 0, "m", 1)
                          .U32(static_cast<uint32>(inner.size()))
                          .Raw(inner)
                          .data);
}

TEST(MessageFlatteningTest, NestingIsBoundedAtSixtyFourLevels) {
    std::string bytes = Message(0, "");
    for (int level = 0; level < 64; level++)
        bytes = Wrap(bytes);
    BMessage m;
    ASSERT_EQ(m.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    std::string tooDeep = Wrap(bytes);
    EXPECT_EQ(m.Unflatten(tooDeep.data(), static_cast<ssize_t>(tooDeep.size())), B_BAD_DATA);
    EXPECT_EQ(m.AddData("m", B_MESSAGE_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size())),
              B_BAD_VALUE);

    // Built in memory, the same bound holds, so what flattens also unflattens.
    BMessage deep;
    for (int level = 0; level < 64; level++) {
        BMessage outer;
        ASSERT_EQ(outer.AddMessage("m", &deep), B_OK) << level;
        deep = outer;
    }
    BMessage outer;
    EXPECT_EQ(outer.AddMessage("m", &deep), B_BAD_VALUE);
    // A message found keeps its depth, one level less than its holder's.
    BMessage found;
    ASSERT_EQ(deep.FindMessage("m", &found), B_OK);
    BMessage holder;
    ASSERT_EQ(holder.AddMessage("m", &found), B_OK);
    EXPECT_EQ(outer.AddMessage("m", &holder), B_BAD_VALUE);
    std::string flat = Flattened(deep);
    BMessage back;
    ASSERT_EQ(back.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
    EXPECT_EQ(back, deep);
}

TEST(MessageFlatteningTest, AddDataOfMessageBytesIsChecked) {
    std::string valid = Flattened(MessageOfEveryType());
    BMessage m;
    ASSERT_EQ(m.AddData("ok", B_MESSAGE_TYPE, valid.data(), static_cast<ssize_t>(valid.size())),
              B_OK);
    BMessage found;
    ASSERT_EQ(m.FindMessage("ok", &found), B_OK);
    EXPECT_EQ(found, MessageOfEveryType());
    std::string broken = valid.substr(0, valid.size() - 1);
    EXPECT_EQ(m.AddData("bad", B_MESSAGE_TYPE, broken.data(), static_cast<ssize_t>(broken.size())),
              B_BAD_VALUE);
    EXPECT_FALSE(m.HasData("bad", B_ANY_TYPE));
}

TEST(MessageFlatteningTest, FlattenRefusesWhatCannotBeReadBack) {
    BMessage m = MessageOfEveryType();
    std::string buffer(static_cast<size_t>(m.FlattenedSize()) - 1, '\0');
    EXPECT_EQ(m.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size())), B_BAD_VALUE);
    EXPECT_EQ(m.Flatten(static_cast<char*>(nullptr), 100), B_BAD_VALUE);

    std::string big((size_t(64) << 20) + 1, 'x');
    BMessage huge;
    ASSERT_EQ(huge.AddData("big", B_RAW_TYPE, big.data(), static_cast<ssize_t>(big.size())), B_OK);
    char small[32];
    EXPECT_EQ(huge.Flatten(small, sizeof(small)), B_MESSAGE_TOO_LARGE);
    BMallocIO io;
    EXPECT_EQ(huge.Flatten(&io), B_MESSAGE_TOO_LARGE);
    EXPECT_EQ(io.BufferLength(), 0u);
    BMessage outer;
    EXPECT_EQ(outer.AddMessage("huge", &huge), B_MESSAGE_TOO_LARGE);
}

TEST(MessageFlatteningTest, FileHoldingPartOfAMessageNeverUnflattens) {
    const std::string bytes = Flattened(MessageOfEveryType());
    const std::string path = testing::TempDir() + "message-" + std::to_string(getpid());
    for (size_t length :
         {bytes.size(), bytes.size() - 1, bytes.size() / 2, size_t(20), size_t(0)}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
        BFile file(path.c_str(), B_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), B_OK);
        BMessage m('old ');
        status_t status = m.Unflatten(&file);
        if (length == bytes.size()) {
            EXPECT_EQ(status, B_OK);
            EXPECT_EQ(m, MessageOfEveryType());
        } else {
            EXPECT_EQ(status, B_BAD_DATA) << length;
            ExpectEmpty(m);
        }
    }
    unlink(path.c_str());
}

} // namespace
