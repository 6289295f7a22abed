#include <MessageJson.h>

#include <Messenger.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using BPrivate::AppendEventLine;
using BPrivate::AppendNoticeLine;
using BPrivate::EventLine;
using BPrivate::MessageFromJson;
using BPrivate::MessageFromLine;
using BPrivate::MessageToJson;
using BPrivate::MessageToJsonLines;
using BPrivate::NoticeLine;

namespace {

BMessage EveryType() {
    BMessage message('Test');
    message.AddBool("bool", true);
    message.AddBool("bool", false);
    message.AddInt8("int8", std::numeric_limits<int8>::min());
    message.AddInt8("int8", std::numeric_limits<int8>::max());
    message.AddInt16("int16", std::numeric_limits<int16>::min());
    message.AddInt32("int32", std::numeric_limits<int32>::min());
    message.AddInt32("int32", std::numeric_limits<int32>::max());
    message.AddInt64("int64", std::numeric_limits<int64>::min());
    message.AddInt64("int64", std::numeric_limits<int64>::max());
    uint8 u8 = 255;
    uint16 u16 = 65535;
    uint32 u32 = 4294967295u;
    uint64 u64 = std::numeric_limits<uint64>::max();
    message.AddData("uint8", B_UINT8_TYPE, &u8, sizeof u8);
    message.AddData("uint16", B_UINT16_TYPE, &u16, sizeof u16);
    message.AddData("uint32", B_UINT32_TYPE, &u32, sizeof u32);
    message.AddData("uint64", B_UINT64_TYPE, &u64, sizeof u64);
    message.AddFloat("float", 0.1f);
    message.AddFloat("float", -0.0f);
    message.AddFloat("float", std::numeric_limits<float>::infinity());
    message.AddFloat("float", std::numeric_limits<float>::quiet_NaN());
    message.AddFloat("float", std::numeric_limits<float>::denorm_min());
    message.AddFloat("float", std::numeric_limits<float>::max());
    message.AddFloat("float", std::numeric_limits<float>::lowest());
    message.AddDouble("double", 1.0 / 3.0);
    message.AddDouble("double", -std::numeric_limits<double>::infinity());
    message.AddString("string", "plain \"quoted\" \\ \t");
    message.AddString("string", "\xe2\x82\xac"); // U+20AC as UTF-8
    message.AddString("string", "\xe2\x82");     // a cut UTF-8 sequence
    message.AddString("string", "");
    message.AddPoint("point", BPoint(511.5f, -3));
    message.AddRect("rect", BRect(0, 0, 1023, 767));
    message.AddMessenger("messenger", BMessenger());
    const char fixed[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    message.AddData("raw", B_RAW_TYPE, fixed, sizeof fixed, true);
    message.AddData("raw", B_RAW_TYPE, fixed, sizeof fixed, true);
    message.AddData("mime", B_MIME_TYPE, "text/plain", 10, false);
    message.AddData("mime", B_MIME_TYPE, "image", 5, false);
    message.AddData("odd code", 0x01020304, fixed, 3, true);
    BMessage inner(0x7f000001);
    inner.AddString("name", "inner");
    BMessage middle('Midl');
    middle.AddMessage("inner", &inner);
    message.AddMessage("nested", &middle);
    message.AddMessage("nested", &inner);
    return message;
}

TEST(MessageJson, EveryTypeReadsBackAsTheSameMessage) {
    BMessage original = EveryType();
    for (int indent : {-1, 2}) {
        std::string text = MessageToJson(original, indent);
        BMessage read;
        std::string error;
        ASSERT_EQ(MessageFromJson(text, &read, &error), B_OK) << error << "\n" << text;
        EXPECT_EQ(read, original) << text;
        EXPECT_EQ(MessageToJson(read, indent), text);
    }
}

TEST(MessageJson, TheLinesFormHasAMessageALineAndReadsBack) {
    BMessage binding(0);
    binding.AddInt32("key", 38);
    BMessage settings('Stng');
    settings.AddMessage("spec", &binding);
    settings.AddMessage("spec", &binding);
    settings.AddInt32("version", 2);
    EXPECT_EQ(MessageToJsonLines(settings), "{\"what\":\"Stng\",\"fields\":{\n"
                                            "  \"spec\":{\"type\":\"message\",\"values\":[\n"
                                            "    {\"what\":0,\"fields\":{\"key\":{\"type\":"
                                            "\"int32\",\"values\":[38]}}},\n"
                                            "    {\"what\":0,\"fields\":{\"key\":{\"type\":"
                                            "\"int32\",\"values\":[38]}}}\n"
                                            "  ]},\n"
                                            "  \"version\":{\"type\":\"int32\",\"values\":[2]}\n"
                                            "}}");
    EXPECT_EQ(MessageToJsonLines(BMessage('Empt')), R"({"what":"Empt","fields":{}})");
    for (const BMessage& original : {settings, EveryType()}) {
        BMessage read;
        std::string error;
        std::string text = MessageToJsonLines(original);
        ASSERT_EQ(MessageFromJson(text, &read, &error), B_OK) << error << "\n" << text;
        EXPECT_EQ(read, original) << text;
    }
}

TEST(MessageJson, WritesTheDocumentedForm) {
    struct Case {
        const char* what;
        BMessage message;
        const char* json;
    };
    BMessage event('_KYD');
    event.AddInt64("when", 42);
    event.AddFloat("f", 0.1f);
    BMessage unprintable(0x12345678);
    BMessage named('bool');
    named.AddData("x", 'bool', "\x01", 1);
    BMessage sizes('Size');
    sizes.AddData("d", B_RAW_TYPE, "ab", 2, false);
    sizes.AddData("d", B_RAW_TYPE, "c", 1, false);
    BMessage text('Text');
    text.AddString("s", "\xff");
    BMessage pointer('Pntr');
    pointer.AddPointer("p", reinterpret_cast<void*>(0x1234));
    BMessage escapes('Text');
    escapes.AddString("s", "\"\\/\b\f\n\r\t\x01\x1f\x7f \xc3\xa9");
    BMessage badName('Name');
    badName.AddInt8("a\xff"
                    "b",
                    1);
    BMessage numbers('Nums');
    for (double value : {1e20, 1e-7, 100.0, -0.0})
        numbers.AddDouble("d", value);
    numbers.AddFloat("f", 1.0f / 3);
    const Case cases[] = {
        {"printable code, float digits", event,
         R"({"what":"_KYD","fields":{"when":{"type":"int64","values":[42]},)"
         R"("f":{"type":"float","values":[0.1]}}})"},
        {"unprintable code", unprintable, R"({"what":305419896,"fields":{}})"},
        {"a code that spells a type name", named,
         R"({"what":"bool","fields":{"x":{"type":1651470188,"values":["01"]}}})"},
        {"values of different sizes", sizes,
         R"({"what":"Size","fields":{"d":{"type":"RAWT","values":["6162","63"],"fixed":false}}})"},
        {"text that is not UTF-8", text,
         R"({"what":"Text","fields":{"s":{"type":"string","values":[{"hex":"ff"}]}}})"},
        {"pointer", pointer,
         R"({"what":"Pntr","fields":{"p":{"type":"pointer","values":["0x1234"]}}})"},
        {"escapes: quote, backslash, controls; DEL and UTF-8 as they are", escapes,
         "{\"what\":\"Text\",\"fields\":{\"s\":{\"type\":\"string\",\"values\":"
         "[\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f \xc3\xa9\"]}}}"},
        {"a field name that is not UTF-8 shows a replacement character", badName,
         "{\"what\":\"Name\",\"fields\":{\"a\xef\xbf\xbd"
         "b\":{\"type\":\"int8\",\"values\":[1]}}}"},
        {"doubles in their shortest form", numbers,
         R"({"what":"Nums","fields":{"d":{"type":"double","values":[1e+20,1e-07,100.0,-0.0]},)"
         R"("f":{"type":"float","values":[0.33333334]}}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageToJson(c.message), c.json) << c.what;

    BMessage outer('Outr');
    BMessage inner('Innr');
    outer.AddMessage("m", &inner);
    outer.AddPoint("p", BPoint(1.5f, 2));
    EXPECT_EQ(MessageToJson(outer, 2), R"({
  "what": "Outr",
  "fields": {
    "m": {
      "type": "message",
      "values": [
        {
          "what": "Innr",
          "fields": {}
        }
      ]
    },
    "p": {
      "type": "point",
      "values": [
        [
          1.5,
          2.0
        ]
      ]
    }
  }
})");
}

TEST(MessageJson, ReadsNumbersAndNamesAsWritten) {
    BMessage read;
    std::string error;
    ASSERT_EQ(MessageFromJson(R"({"what": 1, "fields": {
        "a": {"type": "LONG", "values": [7]},
        "b": {"type": "float", "values": ["nan", "-inf", 2]},
        "c": {"type": "RAWT", "values": ["000102030405060708090a0b0c0d0e0F"]}}})",
                              &read, &error),
              B_OK)
        << error;
    EXPECT_EQ(read.what, 1u);
    int32 a = 0;
    EXPECT_EQ(read.FindInt32("a", &a), B_OK);
    EXPECT_EQ(a, 7);
    float b = 0;
    EXPECT_EQ(read.FindFloat("b", 0, &b), B_OK);
    EXPECT_TRUE(std::isnan(b));
    EXPECT_EQ(read.FindFloat("b", 2, &b), B_OK);
    EXPECT_EQ(b, 2.0f);
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(read.FindData("c", B_RAW_TYPE, &data, &size), B_OK);
    ASSERT_EQ(size, 16);
    EXPECT_EQ(static_cast<const uint8*>(data)[15], 0x0f);
}

// The "states" field of key events: one 16-byte value of an integer type.
TEST(MessageJson, KeyStatesAreOneHexValue) {
    uint8 states[16] = {};
    states[7] = 0x08;
    BMessage event('_KYD');
    ASSERT_EQ(event.AddData("states", B_UINT8_TYPE, states, sizeof states, true), B_OK);
    std::string text = MessageToJson(event);
    EXPECT_EQ(text, R"({"what":"_KYD","fields":{"states":{"type":"uint8",)"
                    R"("values":["00000000000000080000000000000000"]}}})");
    BMessage read;
    ASSERT_EQ(MessageFromJson(text, &read), B_OK);
    EXPECT_EQ(read, event);
}

TEST(MessageJson, RefusesBadTextAndSaysWhereAndLeavesTheMessage) {
    std::string deep = R"({"what":1})";
    for (int i = 0; i < 70; ++i) {
        deep.insert(0, R"({"what":1,"fields":{"m":{"type":"message","values":[)");
        deep += "]}}}";
    }
    std::string manyFields = R"({"what":1,"fields":{)";
    for (int i = 0; i < 40; ++i)
        manyFields += "\"f" + std::to_string(i) + R"(":{"type":"int32","values":[1]},)";
    manyFields += R"("f17":{"type":"int32","values":[2]}}})";
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {R"({"what":)", "malformed JSON at line 1, column 9: unexpected end of input"},
        {R"([1, 2])", "a message must be an object"},
        {R"({"fields":{}})", "needs \"what\""},
        {R"({"what":"abc"})", "four characters"},
        {R"({"what":-1})", "must not be negative"},
        {R"({"what":1,"wat":2})", "unknown key \"wat\""},
        {R"({"what":1,"what":2})", "duplicate key \"what\""},
        {R"({"what":1,"fields":{"x":{"type":"int32"}}})", "field \"x\": \"values\" must be"},
        {R"({"what":1,"fields":{"x":{"type":"int32","values":[]}}})", "at least one value"},
        {R"({"what":1,"fields":{"x":{"values":[1]}}})", "missing \"type\""},
        {R"({"what":1,"fields":{"x":{"type":"int8","values":[1, 128]}}})",
         "field \"x\": value 1: expected an integer from -128 to 127"},
        {R"({"what":1,"fields":{"x":{"type":"uint16","values":[-1]}}})", "from 0 to 65535"},
        {R"({"what":1,"fields":{"x":{"type":"int32","values":[1.5]}}})", "expected an integer"},
        {R"({"what":1,"fields":{"x":{"type":"float","values":[1e300]}}})", "range of a float"},
        {R"({"what":1,"fields":{"x":{"type":"float","values":[-3.40282357e38]}}})",
         "range of a float"},
        {R"({"what":1,"fields":{"x":{"type":"bool","values":[1]}}})", "true, false"},
        {R"({"what":1,"fields":{"x":{"type":"string","values":["a\u0000b"]}}})", "NUL"},
        {R"({"what":1,"fields":{"x":{"type":"point","values":[[1]]}}})", "[x, y]"},
        {R"({"what":1,"fields":{"x":{"type":"messenger","values":[{"team":1,"port":2}]}}})",
         "needs \"handler\""},
        {R"({"what":1,"fields":{"x":{"type":"RAWT","values":["abc"]}}})", "odd number"},
        {R"({"what":1,"fields":{"x":{"type":"RAWT","values":["zz"]}}})", "not hex data"},
        {R"({"what":1,"fields":{"x":{"type":"RAWT","values":["00","0000"],"fixed":true}}})",
         "same size"},
        // A number in quotes is named as such, whatever its text.
        {R"({"what":1,"fields":{"x":{"type":"int32","values":["0000"]}}})",
         "field \"x\": value 0: the type int32 wants a number, got the string \"0000\""},
        {R"({"what":1,"fields":{"count":{"type":"int32","values":["seven"]}}})",
         "field \"count\": value 0: the type int32 wants a number, got the string \"seven\""},
        {R"({"what":1,"fields":{"x":{"type":"uint8","values":["12", "1"]}}})",
         "value 1: the type uint8 wants a number, got the string \"1\""},
        {R"({"what":1,"fields":{"x":{"type":"double","values":["1.5"]}}})",
         "the type double wants a number, got the string \"1.5\""},
        {R"({"what":1,"fields":{"x":{"type":"pointer","values":["0x1234"]}}})",
         "pointer values cannot be read"},
        {R"({"what":1,"fields":{"":{"type":"int32","values":[1]}}})", "field name"},
        {deep, "nested too deeply"},
        {std::string(300, '[') + std::string(300, ']'), "nested too deeply"},
        {manyFields, "duplicate key \"f17\""},
    };
    for (const Case& c : cases) {
        BMessage message('Keep');
        message.AddInt32("kept", 1);
        BMessage before = message;
        std::string error;
        EXPECT_EQ(MessageFromJson(c.text, &message, &error), B_BAD_DATA) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  said: " << error;
        EXPECT_EQ(message, before) << c.text;
    }
}

TEST(MessageJson, SaysWhereTextIsNotJsonOrLetsTheCallerSay) {
    const struct {
        std::string text;
        const char* place;
        size_t offset;
    } cases[] = {
        {R"({"what":)", "line 1, column 9", 8},
        {"{\"what\": 0,\n \"fields\": {\n\"x\": [}}", "line 3, column 7", 31},
    };
    for (const auto& c : cases) {
        BMessage message;
        std::string error;
        EXPECT_EQ(MessageFromJson(c.text, &message, &error), B_BAD_DATA);
        EXPECT_EQ(error.rfind(std::string("malformed JSON at ") + c.place + ": ", 0), 0u) << error;
        size_t at = 0;
        EXPECT_EQ(MessageFromJson(c.text, &message, &error, &at), B_BAD_DATA);
        EXPECT_EQ(at, c.offset) << c.text;
        EXPECT_EQ(error.find("line"), std::string::npos) << error;
    }
    // A message that is JSON but not a message leaves the offset alone.
    BMessage message;
    size_t at = 1234;
    EXPECT_EQ(MessageFromJson("[1]", &message, nullptr, &at), B_BAD_DATA);
    EXPECT_EQ(at, 1234u);
}

TEST(MessageJson, OutputLinesWrapTheMessage) {
    BMessage event('_MMV');
    event.AddPoint("where", BPoint(1, 2));
    EXPECT_EQ(
        EventLine(event),
        R"({"event":{"what":"_MMV","fields":{"where":{"type":"point","values":[[1.0,2.0]]}}}})");
    EXPECT_EQ(NoticeLine(BMessage('BEEP')), R"({"notice":{"what":"BEEP","fields":{}}})");
}

// A writer that gathers lines appends each after the ones before, longer
// than the room the writer takes at a time, and leaves them as they were.
TEST(MessageJson, AppendedLinesFollowWhatTheTextHeld) {
    BMessage event = EveryType();
    event.AddString("long", std::string(2000, 'x').c_str());
    std::string text = "earlier line\n";
    AppendEventLine(event, &text);
    text += '\n';
    AppendNoticeLine(BMessage('BEEP'), &text);
    EXPECT_EQ(text, "earlier line\n" + EventLine(event) + "\n" + NoticeLine(BMessage('BEEP')));
}

TEST(MessageJson, OutputLinesReadBack) {
    BMessage written = EveryType();
    for (bool notice : {false, true}) {
        BMessage read;
        bool isNotice = !notice;
        std::string line = notice ? NoticeLine(written) : EventLine(written);
        ASSERT_EQ(MessageFromLine(line, &read, &isNotice), B_OK) << line;
        EXPECT_EQ(read, written);
        EXPECT_EQ(isNotice, notice);
    }
    BMessage untouched('keep');
    bool isNotice = false;
    for (const char* line : {"", "input_server: line 3: unknown key", R"({"event":{"what":1})",
                             R"({"other":{"what":1}})",
                             R"({"event":{"what":1}})"
                             "x"}) {
        std::string error;
        EXPECT_EQ(MessageFromLine(line, &untouched, &isNotice, &error), B_BAD_DATA) << line;
        EXPECT_FALSE(error.empty()) << line;
        EXPECT_EQ(untouched.what, uint32('keep'));
    }
}

} // namespace
