#include <CommandActuators.h>
#include <KeyInfos.h>
#include <ParseCommandLine.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <KeyboardLayout.h>
#include <List.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Keys of the built-in layout.
constexpr int32 kKeyOne = 0x12;
constexpr int32 kKeyTilde = 0x11;
constexpr int32 kKeyTab = 0x26;
constexpr int32 kKeyQ = 0x27;
constexpr int32 kKeyE = 0x29;
constexpr int32 kKeyDelete = 0x34;
constexpr int32 kKeyA = 0x3c;
constexpr int32 kKeyF = 0x3f;
constexpr int32 kKeyEnter = 0x47;
constexpr int32 kKeyLeftShift = 0x4b;
constexpr int32 kKeyX = 0x4d;
constexpr int32 kKeyC = 0x4e;
constexpr int32 kKeyB = 0x50;
constexpr int32 kKeyLeftControl = 0x5c;
constexpr int32 kKeyRightCommand = 0x5f;
constexpr int32 kKeySpace = 0x5e;

using Actuator = std::unique_ptr<CommandActuator>;

Actuator FromText(const std::string& text) {
    int32 argc = 0;
    char** argv = ParseArgvFromString(text.c_str(), argc);
    Actuator actuator = std::make_unique<KeyStrokeSequenceCommandActuator>(argc, argv);
    FreeArgv(argv);
    return actuator;
}

BMessage ArchiveOf(const CommandActuator& actuator) {
    BMessage archive;
    EXPECT_EQ(actuator.Archive(&archive, true), B_OK);
    return archive;
}

Actuator Rebuilt(BMessage archive) {
    BArchivable* object = instantiate_object(&archive);
    auto* actuator = dynamic_cast<CommandActuator*>(object);
    if (actuator == nullptr)
        delete object;
    return Actuator(actuator);
}

struct Escape {
    int32 offset;
    int32 codePoint;
    int32 modifiers;
    int32 key;
    bool operator==(const Escape&) const = default;
};

void PrintTo(const Escape& escape, std::ostream* out) {
    *out << "{" << escape.offset << ", " << escape.codePoint << ", 0x" << std::hex
         << escape.modifiers << ", 0x" << escape.key << std::dec << "}";
}

std::string SequenceOf(const BMessage& archive) {
    const char* sequence = "<none>";
    archive.FindString("sequence", &sequence);
    return sequence;
}

std::vector<Escape> EscapesOf(const BMessage& archive) {
    std::vector<Escape> escapes;
    Escape escape;
    for (int32 i = 0; archive.FindInt32("ooffsets", i, &escape.offset) == B_OK; i++) {
        EXPECT_EQ(archive.FindInt32("overrides", i, &escape.codePoint), B_OK);
        EXPECT_EQ(archive.FindInt32("omods", i, &escape.modifiers), B_OK);
        EXPECT_EQ(archive.FindInt32("okeys", i, &escape.key), B_OK);
        escapes.push_back(escape);
    }
    return escapes;
}

// A key event as the input server makes it, with a field of its own that
// must reach every synthesized event unchanged.
BMessage Trigger(uint32 what) {
    BMessage event(what);
    event.AddInt64("when", 123456);
    event.AddInt32("key", kKeyTab);
    event.AddInt32("modifiers", B_CONTROL_KEY | B_LEFT_CONTROL_KEY);
    const uint8 states[16] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0};
    event.AddData("states", B_UINT8_TYPE, states, sizeof states, true);
    event.AddInt32("raw_char", '\t');
    event.AddInt8("byte", '\t');
    event.AddString("bytes", "\t");
    event.AddInt32("be:key_repeat", 3);
    return event;
}

struct Typed {
    filter_result result;
    std::vector<BMessage> events;
};

Typed Type(CommandActuator& actuator, const BMessage& trigger) {
    BList outEvents(20);
    void* asyncData = nullptr;
    BMessage lastMouseMsg(B_MOUSE_MOVED);
    lastMouseMsg.AddPoint("where", BPoint(7, 8));
    const BMessage mouseBefore = lastMouseMsg;
    Typed typed{actuator.KeyEvent(&trigger, &outEvents, &asyncData, &lastMouseMsg), {}};
    EXPECT_EQ(asyncData, nullptr);
    EXPECT_EQ(lastMouseMsg, mouseBefore);
    for (int32 i = 0; i < outEvents.CountItems(); i++) {
        std::unique_ptr<BMessage> event(static_cast<BMessage*>(outEvents.ItemAt(i)));
        typed.events.push_back(*event);
    }
    return typed;
}

std::vector<int32> KeysDown(const BMessage& event) {
    const void* data = nullptr;
    ssize_t size = 0;
    if (event.FindData("states", B_UINT8_TYPE, &data, &size) != B_OK || size != 16)
        return {-1};
    std::vector<int32> keys;
    for (int32 key = 0; key < 128; key++) {
        if ((static_cast<const uint8*>(data)[key / 8] & (0x80 >> (key % 8))) != 0)
            keys.push_back(key);
    }
    return keys;
}

struct Keystroke {
    int32 key;
    int32 modifiers;
    std::vector<int32> keysDown;
    std::string bytes;
    int32 rawChar;
};

// Every keystroke is a key-down and a key-up that differ in their code
// only; the fields they do not replace are those of the trigger.
void ExpectTypes(CommandActuator& actuator, const std::vector<Keystroke>& expected,
                 const BMessage& trigger = Trigger(B_KEY_DOWN)) {
    Typed typed = Type(actuator, trigger);
    EXPECT_EQ(typed.result, B_DISPATCH_MESSAGE);
    ASSERT_EQ(typed.events.size(), 2 * expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        SCOPED_TRACE("keystroke " + std::to_string(i));
        const BMessage& down = typed.events[2 * i];
        BMessage up = typed.events[2 * i + 1];
        EXPECT_EQ(down.what, B_KEY_DOWN);
        EXPECT_EQ(up.what, B_KEY_UP);
        up.what = B_KEY_DOWN;
        EXPECT_EQ(up, down);

        int32 value = 0;
        EXPECT_EQ(down.FindInt32("key", &value), B_OK);
        EXPECT_EQ(value, expected[i].key);
        EXPECT_EQ(down.FindInt32("modifiers", &value), B_OK);
        EXPECT_EQ(value, expected[i].modifiers);
        EXPECT_EQ(down.FindInt32("raw_char", &value), B_OK);
        EXPECT_EQ(value, expected[i].rawChar);
        EXPECT_EQ(KeysDown(down), expected[i].keysDown);
        for (const char* name : {"key", "modifiers", "raw_char", "states", "bytes"}) {
            int32 count = 0;
            EXPECT_EQ(down.GetInfo(name, nullptr, &count), B_OK);
            EXPECT_EQ(count, 1) << name;
        }
        const char* bytes = nullptr;
        EXPECT_EQ(down.FindString("bytes", &bytes), B_OK);
        EXPECT_EQ(std::string(bytes != nullptr ? bytes : "<none>"), expected[i].bytes);
        std::string byteValues;
        int8 byte = 0;
        for (int32 j = 0; down.FindInt8("byte", j, &byte) == B_OK; j++)
            byteValues += static_cast<char>(byte);
        EXPECT_EQ(byteValues, expected[i].bytes);

        BMessage rest = down;
        BMessage triggerRest = trigger;
        for (const char* name : {"key", "modifiers", "raw_char", "states", "byte", "bytes"}) {
            rest.RemoveName(name);
            triggerRest.RemoveName(name);
        }
        EXPECT_EQ(rest, triggerRest);
    }
}

class KeyStrokeSequenceCommandActuatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitKeyIndices();
        RegisterCommandActuators();
    }
};

TEST_F(KeyStrokeSequenceCommandActuatorTest, CommandTextBecomesASequenceAndItsEscapes) {
    const struct {
        const char* text;
        std::string sequence;
        std::vector<Escape> escapes;
    } kCases[] = {
        {"*InsertString hi there!", "hi there!", {}},
        {"*InsertString Dear $$shift-a$$lice", "Dear Alice", {{5, 65, 0x101, kKeyA}}},
        {"*InsertString $$con-c$$", "c", {{0, 99, 0x1004, kKeyC}}},
        {"*InsertString a$$tab$$b", "a\tb", {{1, 9, 0, kKeyTab}}},
        {"*InsertString $$rightalt-shift-delete$$", " ", {{0, 127, 0x903, kKeyDelete}}},
        {"*InsertString $$65$$", "A", {{0, 65, -1, 0}}},
        {"*InsertString $$010$$", "\x08", {{0, 8, -1, 0}}},
        {"*InsertString price: $$0x20AC$$ 5", "price:   5", {{7, 8364, -1, 0}}},
        {"*InsertString $$-1$$", "1", {{0, 49, 0, kKeyOne}}},
        {"*InsertString $$foo$$", " ", {{0, 32, 0, 0}}},
        {"*InsertString $$$$", " ", {{0, 32, -1, 0}}},
        {"*InsertString 50$$ off", "50$$ off", {}},
        // Blanks between words become one; quoted blanks stay.
        {"*InsertString   a   b  \"c   d\"", "a b c   d", {}},
        {"*InsertString", "", {}},
        {"*InsertString $$1$$", "\x01", {{0, 1, -1, 0}}},
        {"*InsertString $$a$$", "a", {{0, 97, 0, kKeyA}}},
        {"*InsertString $$A-b$$", "a", {{0, 97, 0, kKeyA}}},
        {"*InsertString $$b-shift$$", "B", {{0, 66, 0x101, kKeyB}}},
        {"*InsertString $$leftshift-x$$", "X", {{0, 88, 0x101, kKeyX}}},
        {"*InsertString $$ShiftLock$$", " ", {{0, 32, 0x101, 0}}},
        {"*InsertString $$control-c$$", "c", {{0, 99, 0x1004, kKeyC}}},
        {"*InsertString $$win--a$$", " ", {{0, 32, 0x4040, 0}}},
        {"*InsertString $$rightcom-num-caps-menu-scroll-rightwin$$",
         " ",
         {{0, 32, 0x802 | 0x20 | 0x08 | 0x80 | 0x10 | 0x8040, 0}}},
        {"*InsertString $$\"kpd entr\"$$", "\n", {{0, 10, 0, 0x5b}}},
        {"*InsertString $$0x41$$$$$$", "A ", {{0, 65, -1, 0}, {1, 32, -1, 0}}},
        {"*InsertString x$$2", "x$$2", {}},
        // A "$" left by an escape opens the next one with the "$" after it.
        {"*InsertString $$36$$$$65$$", " ", {{0, 36, -1, 0}, {0, 32, 0, 0}}},
        // Multi-byte UTF-8 characters are typed by their code points; bytes
        // that form none stay bytes of their own, and so does what stands
        // between markers.
        {"*InsertString café", "caf ", {{3, 0xe9, -1, 0}}},
        {"*InsertString €5", " 5", {{0, 0x20ac, -1, 0}}},
        {"*InsertString 👍", " ", {{0, 0x1f44d, -1, 0}}},
        {"*InsertString caf\xc3 \xa9 \xed\xa0\x80 \xc0\xaf",
         "caf\xc3 \xa9 \xed\xa0\x80 \xc0\xaf",
         {}},
        {"*InsertString $$é$$", " ", {{0, 32, 0, 0}}},
        {"*InsertString é$$shift-a$$ü$$0x20AC$$ß",
         " A   ",
         {{1, 65, 0x101, kKeyA},
          {3, 8364, -1, 0},
          {0, 0xe9, -1, 0},
          {2, 0xfc, -1, 0},
          {4, 0xdf, -1, 0}}},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.text);
        const BMessage archive = ArchiveOf(*FromText(row.text));
        const std::string sequence = SequenceOf(archive);
        EXPECT_EQ(sequence, row.sequence);
        const std::vector<Escape> escapes = EscapesOf(archive);
        EXPECT_EQ(escapes, row.escapes);
        // The last escape recorded at an offset owns its placeholder.
        for (size_t i = 0; i < escapes.size(); i++) {
            bool overridden = false;
            for (size_t j = i + 1; j < escapes.size(); j++)
                overridden = overridden || escapes[j].offset == escapes[i].offset;
            const int32 cp = escapes[i].codePoint;
            if (!overridden) {
                ASSERT_LT(size_t(escapes[i].offset), sequence.size());
                EXPECT_EQ(sequence[size_t(escapes[i].offset)], cp >= 1 && cp <= 126 ? cp : ' ');
            }
        }
    }
}

TEST_F(KeyStrokeSequenceCommandActuatorTest, EveryByteIsTypedWithTheKeyAndModifiersThatMakeIt) {
    const struct {
        const char* text;
        std::vector<Keystroke> keystrokes;
    } kCases[] = {
        {"*InsertString aA",
         {{kKeyA, 0, {kKeyA}, "a", 'a'}, {kKeyA, 0x101, {kKeyA, kKeyLeftShift}, "A", 'A'}}},
        {"*InsertString ~\\n",
         {{kKeyTilde, 0x101, {kKeyTilde, kKeyLeftShift}, "~", '~'},
          {kKeyEnter, 0, {kKeyEnter}, "\n", '\n'}}},
        {"*InsertString $$0x20AC$$", {{kKeySpace, 0, {kKeySpace}, "€", ' '}}},
        {"*InsertString $$shift$$", {{kKeySpace, 0x101, {kKeyLeftShift, kKeySpace}, " ", ' '}}},
        {"*InsertString $$con-c$$", {{kKeyC, 0x1004, {kKeyC, kKeyLeftControl}, "c", 'c'}}},
        {"*InsertString $$rightalt-shift-delete$$",
         {{kKeyDelete, 0x903, {kKeyDelete, kKeyLeftShift, kKeyRightCommand}, "\x7f", ' '}}},
        {"*InsertString $$a$$", {{kKeyA, 0, {kKeyA}, "a", 'a'}}},
        {"*InsertString a$$tab$$",
         {{kKeyA, 0, {kKeyA}, "a", 'a'}, {kKeyTab, 0, {kKeyTab}, "\t", '\t'}}},
        // Only the control table makes this byte: control alone, no side.
        {"*InsertString $$3$$", {{kKeyC, 0x04, {kKeyC, kKeyLeftControl}, "\x03", 3}}},
        {"*InsertString café",
         {{kKeyC, 0, {kKeyC}, "c", 'c'},
          {kKeyA, 0, {kKeyA}, "a", 'a'},
          {kKeyF, 0, {kKeyF}, "f", 'f'},
          {kKeySpace, 0, {kKeySpace}, "é", ' '}}},
        {"*InsertString 👍", {{kKeySpace, 0, {kKeySpace}, "👍", ' '}}},
        {"*InsertString $$0x1F600$$", {{kKeySpace, 0, {kKeySpace}, "😀", ' '}}},
        {"*InsertString $$0x10FFFF$$", {{kKeySpace, 0, {kKeySpace}, "\xf4\x8f\xbf\xbf", ' '}}},
        // Surrogates and code points beyond Unicode type no text at all.
        {"*InsertString $$0xD800$$$$0xDFFF$$$$0x110000$$",
         {{kKeySpace, 0, {kKeySpace}, "", ' '},
          {kKeySpace, 0, {kKeySpace}, "", ' '},
          {kKeySpace, 0, {kKeySpace}, "", ' '}}},
        {"*InsertString $$0xFFFD$$$$0x7FF$$$$0x80$$",
         {{kKeySpace, 0, {kKeySpace}, "\xef\xbf\xbd", ' '},
          {kKeySpace, 0, {kKeySpace}, "\xdf\xbf", ' '},
          {kKeySpace, 0, {kKeySpace}, "\xc2\x80", ' '}}},
        // Texts of other lengths between those of one length, and the text
        // after one that types nothing.
        {"*InsertString ab$$0xD800$$c\xc3\xa9"
         "fe",
         {{kKeyA, 0, {kKeyA}, "a", 'a'},
          {kKeyB, 0, {kKeyB}, "b", 'b'},
          {kKeySpace, 0, {kKeySpace}, "", ' '},
          {kKeyC, 0, {kKeyC}, "c", 'c'},
          {kKeySpace, 0, {kKeySpace}, "\xc3\xa9", ' '},
          {kKeyF, 0, {kKeyF}, "f", 'f'},
          {kKeyE, 0, {kKeyE}, "e", 'e'}}},
        // A lone byte that no key makes: no key, no modifiers.
        {"*InsertString \xe9", {{0, 0, {}, "\xe9", -23}}},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.text);
        ExpectTypes(*FromText(row.text), row.keystrokes);
    }
}

TEST_F(KeyStrokeSequenceCommandActuatorTest, ArchivedEscapesReplaceWhatTheKeyMapGives) {
    struct Archived {
        const char* sequence;
        std::vector<Escape> escapes;
    };
    const struct {
        const char* name;
        Archived archived;
        std::vector<Keystroke> keystrokes;
    } kCases[] = {
        {"a word of 0 drops the shift the lookup found",
         {"A", {{0, 'A', 0, 0}}},
         {{kKeyA, 0, {kKeyA}, "A", 'A'}}},
        {"a named key beyond the key map is key 0",
         {"xy", {{0, 'x', -1, 200}, {1, 'y', -1, -3}}},
         {{0, 0, {0}, "x", 'x'}, {0, 0, {0}, "y", 'y'}}},
        {"a code point of 0 types no text", {"q", {{0, 0, -1, 0}}}, {{kKeyQ, 0, {kKeyQ}, "", 'q'}}},
        {"raw UTF-8 is typed byte by byte",
         {"\xc3\xa9", {}},
         {{0, 0, {}, "\xc3", -61}, {0, 0, {}, "\xa9", -87}}},
        {"the escape recorded last wins",
         {"e", {{0, 'x', 0x1004, kKeyX}, {0, 'e', -1, 0}}},
         {{kKeyE, 0, {kKeyE}, "e", 'e'}}},
        {"a named key with modifiers of its own",
         {"z", {{0, 'z', 0x2004 | 0x08, kKeyB}}},
         {{kKeyB, 0x200c, {0x3b, kKeyB, 0x60}, "z", 'z'}}},
        {"escapes beyond the sequence are never used",
         {"b", {{1, 'x', 0, kKeyX}, {-1, 'y', 0, kKeyX}}},
         {{kKeyB, 0, {kKeyB}, "b", 'b'}}},
        {"an empty sequence types nothing", {"", {}}, {}},
    };
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        BMessage archive;
        archive.AddString("class", "KeyStrokeSequenceCommandActuator");
        archive.AddString("sequence", row.archived.sequence);
        for (const Escape& escape : row.archived.escapes) {
            archive.AddInt32("ooffsets", escape.offset);
            archive.AddInt32("overrides", escape.codePoint);
            archive.AddInt32("omods", escape.modifiers);
            archive.AddInt32("okeys", escape.key);
        }
        Actuator actuator = Rebuilt(archive);
        ASSERT_NE(actuator, nullptr);
        ExpectTypes(*actuator, row.keystrokes);
        // Written back, the archive is the one it was built from.
        EXPECT_EQ(ArchiveOf(*actuator), archive);
    }
}

TEST_F(KeyStrokeSequenceCommandActuatorTest, MissingArchiveFieldsHaveTheirDefaults) {
    BMessage archive;
    archive.AddString("class", "KeyStrokeSequenceCommandActuator");
    archive.AddString("sequence", "bc");
    archive.AddInt32("ooffsets", 0);
    archive.AddInt32("ooffsets", 1);
    archive.AddInt32("overrides", 'B');
    Actuator actuator = Rebuilt(archive);
    ASSERT_NE(actuator, nullptr);
    EXPECT_EQ(EscapesOf(ArchiveOf(*actuator)),
              (std::vector<Escape>{{0, 'B', -1, 0}, {1, ' ', -1, 0}}));
    // Found from the sequence byte alone, typing the code point.
    ExpectTypes(*actuator, {{kKeyB, 0, {kKeyB}, "B", 'b'}, {kKeyC, 0, {kKeyC}, " ", 'c'}});

    BMessage empty;
    empty.AddString("class", "KeyStrokeSequenceCommandActuator");
    actuator = Rebuilt(empty);
    ASSERT_NE(actuator, nullptr);
    EXPECT_EQ(SequenceOf(ArchiveOf(*actuator)), "");
    ExpectTypes(*actuator, {});
}

TEST_F(KeyStrokeSequenceCommandActuatorTest, OnlyAKeyDownTypesAndTheRestIsSwallowed) {
    Actuator actuator = FromText("*InsertString ab");
    for (uint32 what : {B_KEY_DOWN, B_UNMAPPED_KEY_DOWN}) {
        Typed typed = Type(*actuator, Trigger(what));
        EXPECT_EQ(typed.result, B_DISPATCH_MESSAGE);
        ASSERT_EQ(typed.events.size(), 4u);
        const uint32 order[] = {B_KEY_DOWN, B_KEY_UP, B_KEY_DOWN, B_KEY_UP};
        const int32 keys[] = {kKeyA, kKeyA, kKeyB, kKeyB};
        for (size_t i = 0; i < 4; i++) {
            int32 key = 0;
            EXPECT_EQ(typed.events[i].what, order[i]);
            EXPECT_EQ(typed.events[i].FindInt32("key", &key), B_OK);
            EXPECT_EQ(key, keys[i]);
        }
    }
    for (uint32 what : {B_KEY_UP, B_UNMAPPED_KEY_UP, B_MOUSE_MOVED}) {
        Typed typed = Type(*actuator, Trigger(what));
        EXPECT_EQ(typed.result, B_SKIP_MESSAGE);
        EXPECT_TRUE(typed.events.empty());
    }
    // An empty sequence lets the key-down pass.
    Typed typed = Type(*FromText("*InsertString"), Trigger(B_KEY_DOWN));
    EXPECT_EQ(typed.result, B_DISPATCH_MESSAGE);
    EXPECT_TRUE(typed.events.empty());

    // A trigger without key fields, as a command from outside may bring,
    // gains them all.
    BMessage moved(B_KEY_DOWN);
    moved.AddPoint("where", BPoint(1, 2));
    typed = Type(*FromText("*InsertString a"), moved);
    ASSERT_EQ(typed.events.size(), 2u);
    EXPECT_EQ(typed.events[0].CountNames(B_ANY_TYPE), 7);
    EXPECT_TRUE(typed.events[0].HasData("byte", B_INT8_TYPE));

    // Fields of the trigger with several values or another type are
    // replaced whole.
    BMessage odd = Trigger(B_KEY_DOWN);
    odd.AddInt32("key", 99);
    odd.AddInt32("raw_char", 98);
    odd.AddInt8("byte", 'x');
    odd.RemoveName("states");
    odd.AddInt32("states", 0);
    odd.RemoveName("bytes");
    odd.AddInt32("bytes", 0);
    ExpectTypes(*FromText("*InsertString ~"),
                {{kKeyTilde, 0x101, {kKeyTilde, kKeyLeftShift}, "~", '~'}}, odd);
}

TEST_F(KeyStrokeSequenceCommandActuatorTest, RebuiltFromItsArchiveItTypesTheSame) {
    for (const char* text :
         {"*InsertString Dear $$shift-a$$lice", "*InsertString Grüße 👍",
          "*InsertString $$rightalt-shift-delete$$ $$0x20AC$$ 5", "*InsertString"}) {
        SCOPED_TRACE(text);
        Actuator original = FromText(text);
        const BMessage archive = ArchiveOf(*original);
        const char* className = nullptr;
        ASSERT_EQ(archive.FindString("class", &className), B_OK);
        EXPECT_STREQ(className, "KeyStrokeSequenceCommandActuator");
        Actuator rebuilt = Rebuilt(archive);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_NE(dynamic_cast<KeyStrokeSequenceCommandActuator*>(rebuilt.get()), nullptr);
        EXPECT_EQ(ArchiveOf(*rebuilt), archive);

        const BMessage trigger = Trigger(B_KEY_DOWN);
        Typed before = Type(*original, trigger);
        Typed after = Type(*rebuilt, trigger);
        EXPECT_EQ(after.result, before.result);
        EXPECT_TRUE(after.events == before.events);
    }

    BMessage other;
    other.AddString("class", "BeepCommandActuator");
    EXPECT_EQ(KeyStrokeSequenceCommandActuator::Instantiate(&other), nullptr);
}

TEST_F(KeyStrokeSequenceCommandActuatorTest,
       AFailedAddFailsTheArchiveAndTheOtherEscapesAreWritten) {
    Actuator actuator = FromText("*InsertString $$a$$$$b$$");
    BMessage archive;
    archive.AddString("omods", "in the way");
    EXPECT_EQ(actuator->Archive(&archive, true), B_ERROR);
    int32 count = 0;
    type_code type = 0;
    EXPECT_EQ(archive.GetInfo("ooffsets", &type, &count), B_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(archive.GetInfo("overrides", &type, &count), B_OK);
    EXPECT_EQ(count, 2);
    EXPECT_NE(archive.GetInfo("okeys", &type, &count), B_OK);
    EXPECT_EQ(SequenceOf(archive), "ab");
}

// What was found in one key map is never taken for another: "z" is where
// "y" is on the US layout once the German one is in force, and back.
TEST_F(KeyStrokeSequenceCommandActuatorTest, ASequenceBuiltAfterTheLayoutChangedFollowsIt) {
    const auto keyOf = [](const char* text) {
        Typed typed = Type(*FromText(text), Trigger(B_KEY_DOWN));
        int32 key = -1;
        if (!typed.events.empty())
            typed.events[0].FindInt32("key", &key);
        return key;
    };
    std::string error;
    ASSERT_TRUE(SetKeyboardLayout(KeyboardLayoutNames{"us", "", "", "the test"}, &error)) << error;
    const int32 usY = keyOf("*InsertString y");
    const int32 usZ = keyOf("*InsertString z");
    ASSERT_NE(usY, usZ);
    ASSERT_TRUE(SetKeyboardLayout(KeyboardLayoutNames{"de", "", "", "the test"}, &error)) << error;
    EXPECT_EQ(keyOf("*InsertString z"), usY);
    ASSERT_TRUE(SetKeyboardLayout(KeyboardLayoutNames{"us", "", "", "the test"}, &error)) << error;
    EXPECT_EQ(keyOf("*InsertString z"), usZ);
}

TEST_F(KeyStrokeSequenceCommandActuatorTest, KeyNamesNeedTheKeyTables) {
    // Without the tables a key name names nothing, and modifiers still count.
    BPrivate::InitKeyIndicesFrom(nullptr, nullptr);
    const BMessage archive = ArchiveOf(*FromText("*InsertString $$shift-a$$"));
    InitKeyIndices();
    EXPECT_EQ(SequenceOf(archive), " ");
    EXPECT_EQ(EscapesOf(archive), (std::vector<Escape>{{0, 32, 0x101, 0}}));
}

} // namespace
