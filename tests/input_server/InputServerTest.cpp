// The input server run as a real process with real filter add-ons: what a
// script produces, what the filter chain lets through, pointer requests
// from other threads, bad lines and stopping.
#include "ChildProcess.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <MessageJson.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>

namespace {

constexpr char kEventPrefix[] = "{\"event\":";

struct ScriptRun {
    int status;
    std::vector<BMessage> events;
    std::string errors;
};

std::vector<BMessage> EventsOf(const ChildProcess& child) {
    std::vector<BMessage> events;
    for (const std::string& line : child.OutputLines()) {
        BMessage event;
        bool isNotice;
        if (line.rfind(kEventPrefix, 0) != 0)
            continue;
        std::string error;
        EXPECT_EQ(BPrivate::MessageFromLine(line, &event, &isNotice, &error), B_OK)
            << error << ": " << line;
        events.push_back(event);
    }
    return events;
}

ScriptRun RunScript(std::vector<std::string> options, const std::string& script) {
    options.insert(options.begin(), INPUT_SERVER);
    ChildProcess child(options);
    child.Write(script);
    int status = child.Finish();
    return ScriptRun{status, EventsOf(child), child.Errors()};
}

int32 Int32(const BMessage& event, const char* name, int32 index = 0) {
    int32 value = -1;
    EXPECT_EQ(event.FindInt32(name, index, &value), B_OK) << name;
    return value;
}

std::string String(const BMessage& event, const char* name) {
    const char* value = "";
    EXPECT_EQ(event.FindString(name, &value), B_OK) << name;
    return value;
}

BPoint Where(const BMessage& event) {
    BPoint where(-1, -1);
    EXPECT_EQ(event.FindPoint("where", &where), B_OK);
    return where;
}

std::string Code(uint32 what) {
    return {static_cast<char>(what >> 24), static_cast<char>(what >> 16),
            static_cast<char>(what >> 8), static_cast<char>(what)};
}

std::vector<std::string> Codes(const std::vector<BMessage>& events) {
    std::vector<std::string> codes;
    for (const BMessage& event : events)
        codes.push_back(Code(event.what));
    return codes;
}

// The raw codes whose bits are set in an event's "states".
std::vector<int> HeldKeys(const BMessage& event) {
    const void* data = nullptr;
    ssize_t size = 0;
    EXPECT_EQ(event.FindData("states", B_UINT8_TYPE, &data, &size), B_OK);
    EXPECT_EQ(size, 16);
    std::vector<int> keys;
    for (int key = 0; key < 128 && size == 16; ++key)
        if (static_cast<const uint8*>(data)[key / 8] & (0x80 >> (key % 8)))
            keys.push_back(key);
    return keys;
}

constexpr int32 kKeyD = 0x3e;
constexpr int32 kKeyH = 0x41;
constexpr int32 kKeyI = 0x2e;
constexpr int32 kKey1 = 0x12;
constexpr int32 kLeftShift = 0x4b;
constexpr int32 kLeftControl = 0x5c;
constexpr int32 kCapsLock = 0x3b;
constexpr int32 kKeyA = 0x3c;

TEST(InputServer, FilterChainPassesWhatItsRulesLetThrough) {
    ScriptRun run = RunScript({"--filter", CHAIN_TEST_FILTER, "--filter", TAGGING_TEST_FILTER},
                              "tap a\ntap b\ntap c\ntap d\ntap e\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // a: swallowed. b: replaced by the two appended events. c: skipped, its
    // appended event still goes on. d: untouched. e: what its list holds
    // twice goes on once, where it was first listed, and NULL not at all.
    // The second filter tags what reaches it, so appended events went on
    // through it, in order.
    const struct {
        const char* what;
        int32 from;
    } expected[] = {
        {"Apn1", 0x50}, {"Apn2", 0x50}, {"Apn1", 0x50}, {"Apn2", 0x50},
        {"Apn3", 0x4e}, {"Apn3", 0x4e}, {"_KYD", -1},   {"_KYU", -1},
        {"Apn4", 0x29}, {"_KYD", -1},   {"Apn4", 0x29}, {"_KYU", -1},
    };
    ASSERT_EQ(run.events.size(), std::size(expected))
        << ::testing::PrintToString(Codes(run.events));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Code(run.events[i].what), expected[i].what);
        if (expected[i].from >= 0) {
            EXPECT_EQ(Int32(run.events[i], "from"), expected[i].from);
        }
        EXPECT_EQ(Int32(run.events[i], "tagged"), static_cast<int32>(i + 1));
    }
    for (const BMessage& event : {run.events[6], run.events[7]}) {
        int64 when = 0;
        EXPECT_EQ(event.FindInt64("when", &when), B_OK);
        EXPECT_GT(when, 0);
        EXPECT_EQ(Int32(event, "key"), kKeyD);
        EXPECT_EQ(Int32(event, "modifiers"), 0);
        EXPECT_EQ(Int32(event, "raw_char"), 'd');
        EXPECT_EQ(String(event, "bytes"), "d");
        int8 byte = 0;
        EXPECT_EQ(event.FindInt8("byte", &byte), B_OK);
        EXPECT_EQ(byte, 'd');
    }
    EXPECT_EQ(HeldKeys(run.events[6]), std::vector<int>{kKeyD});
    EXPECT_EQ(HeldKeys(run.events[7]), std::vector<int>{});
    EXPECT_NE(run.errors.find("TaggingTestFilter destroyed"), std::string::npos);
}

TEST(InputServer, FilterIsDestroyedOnceItsInitCheckFails) {
    ScriptRun run = RunScript({"--filter", CHAIN_TEST_FILTER, "--filter", TAGGING_TEST_FILTER},
                              "tap F8\ntap a\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    // "a" is no longer swallowed: the chain filter is gone.
    EXPECT_EQ(Codes(run.events), (std::vector<std::string>{"_KYD", "_KYU", "_KYD", "_KYU"}));
    EXPECT_EQ(Int32(run.events[2], "key"), kKeyA);
    EXPECT_NE(run.errors.find("ChainTestFilter.so: the filter's InitCheck no longer answers B_OK"),
              std::string::npos)
        << run.errors;
}

TEST(InputServer, FiltersSeeTheScreenAndTheirNoticesArePrinted) {
    ChildProcess child({INPUT_SERVER, "--screen", "640x480", "--filter", CHAIN_TEST_FILTER});
    child.Write("tap F9\ntap F10\n");
    ASSERT_EQ(child.Finish(), 0) << child.Errors();
    std::vector<BMessage> events = EventsOf(child);
    ASSERT_EQ(Codes(events), (std::vector<std::string>{"Scrn", "_KYU", "_KYD", "_KYU"}));
    BRect frame;
    EXPECT_EQ(events[0].FindRect("frame", &frame), B_OK);
    EXPECT_EQ(frame, BRect(0, 0, 639, 479));
    std::vector<std::string> lines = child.OutputLines();
    ASSERT_EQ(lines.size(), 5u) << child.Output();
    // The beep comes while F10 goes down, before that event is delivered.
    EXPECT_EQ(lines[2], R"({"notice":{"what":"BEEP","fields":{}}})");
}

TEST(InputServer, TypingGoesThroughTheKeyMapWithShiftAroundShiftedCharacters) {
    ScriptRun run = RunScript({"--filter", TAGGING_TEST_FILTER}, "type Hi!\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    constexpr int32 kShifted = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
    const struct {
        const char* what;
        int32 key; // -1: none
        int32 modifiers;
        const char* bytes; // nullptr: none
        int32 rawChar;
        std::vector<int> held;
    } expected[] = {
        {"_UKD", kLeftShift, kShifted, nullptr, 0, {kLeftShift}},
        {"_MCH", -1, kShifted, nullptr, 0, {kLeftShift}},
        {"_KYD", kKeyH, kShifted, "H", 'h', {kKeyH, kLeftShift}},
        {"_KYU", kKeyH, kShifted, "H", 'h', {kLeftShift}},
        {"_UKU", kLeftShift, 0, nullptr, 0, {}},
        {"_MCH", -1, 0, nullptr, 0, {}},
        {"_KYD", kKeyI, 0, "i", 'i', {kKeyI}},
        {"_KYU", kKeyI, 0, "i", 'i', {}},
        {"_UKD", kLeftShift, kShifted, nullptr, 0, {kLeftShift}},
        {"_MCH", -1, kShifted, nullptr, 0, {kLeftShift}},
        {"_KYD", kKey1, kShifted, "!", '1', {kKey1, kLeftShift}},
        {"_KYU", kKey1, kShifted, "!", '1', {kLeftShift}},
        {"_UKU", kLeftShift, 0, nullptr, 0, {}},
        {"_MCH", -1, 0, nullptr, 0, {}},
    };
    ASSERT_EQ(run.events.size(), std::size(expected))
        << ::testing::PrintToString(Codes(run.events));
    int64 lastWhen = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const BMessage& event = run.events[i];
        EXPECT_EQ(Code(event.what), expected[i].what);
        int64 when = 0;
        EXPECT_EQ(event.FindInt64("when", &when), B_OK);
        EXPECT_GT(when, lastWhen);
        lastWhen = when;
        EXPECT_EQ(Int32(event, "modifiers"), expected[i].modifiers);
        if (expected[i].key >= 0) {
            EXPECT_EQ(Int32(event, "key"), expected[i].key);
        }
        if (event.what == B_MODIFIERS_CHANGED) {
            EXPECT_EQ(Int32(event, "be:old_modifiers"), expected[i].modifiers ^ kShifted);
        }
        if (expected[i].bytes != nullptr) {
            EXPECT_EQ(String(event, "bytes"), expected[i].bytes);
            EXPECT_EQ(Int32(event, "raw_char"), expected[i].rawChar);
            int8 byte = 0;
            EXPECT_EQ(event.FindInt8("byte", &byte), B_OK);
            EXPECT_EQ(byte, expected[i].bytes[0]);
            EXPECT_FALSE(event.HasData("byte", B_INT8_TYPE, 1));
        } else {
            EXPECT_FALSE(event.HasData("bytes", B_STRING_TYPE));
        }
        std::vector<int> held = expected[i].held;
        std::sort(held.begin(), held.end());
        EXPECT_EQ(HeldKeys(event), held);
    }
}

TEST(InputServer, ModifierAndLockKeysAndRepeats) {
    ScriptRun run = RunScript({"--filter", TAGGING_TEST_FILTER},
                              "down LeftControl\ntap CapsLock\ndown a\nrepeat a 2\nup a\n"
                              "up LeftControl\ntap CapsLock\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    constexpr int32 kControl = B_CONTROL_KEY | B_LEFT_CONTROL_KEY;
    const struct {
        const char* what;
        int32 key;
        int32 modifiers;
        int32 oldModifiers; // for _MCH
        int32 repeat;       // "be:key_repeat", 0: none
    } expected[] = {
        {"_UKD", kLeftControl, kControl, 0, 0},
        {"_MCH", -1, kControl, 0, 0},
        {"_UKD", kCapsLock, kControl | B_CAPS_LOCK, 0, 0},
        {"_MCH", -1, kControl | B_CAPS_LOCK, kControl, 0},
        {"_UKU", kCapsLock, kControl | B_CAPS_LOCK, 0, 0},
        {"_KYD", kKeyA, kControl | B_CAPS_LOCK, 0, 0},
        {"_KYD", kKeyA, kControl | B_CAPS_LOCK, 0, 1},
        {"_KYD", kKeyA, kControl | B_CAPS_LOCK, 0, 2},
        {"_KYU", kKeyA, kControl | B_CAPS_LOCK, 0, 0},
        {"_UKU", kLeftControl, B_CAPS_LOCK, 0, 0},
        {"_MCH", -1, B_CAPS_LOCK, kControl | B_CAPS_LOCK, 0},
        {"_UKD", kCapsLock, 0, 0, 0},
        {"_MCH", -1, 0, B_CAPS_LOCK, 0},
        {"_UKU", kCapsLock, 0, 0, 0},
    };
    ASSERT_EQ(run.events.size(), std::size(expected))
        << ::testing::PrintToString(Codes(run.events));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const BMessage& event = run.events[i];
        EXPECT_EQ(Code(event.what), expected[i].what);
        EXPECT_EQ(Int32(event, "modifiers"), expected[i].modifiers);
        if (expected[i].key >= 0) {
            EXPECT_EQ(Int32(event, "key"), expected[i].key);
        }
        if (event.what == B_MODIFIERS_CHANGED) {
            EXPECT_EQ(Int32(event, "be:old_modifiers"), expected[i].oldModifiers);
        }
        if (expected[i].repeat > 0) {
            EXPECT_EQ(Int32(event, "be:key_repeat"), expected[i].repeat);
        } else {
            EXPECT_FALSE(event.HasData("be:key_repeat", B_INT32_TYPE));
        }
        if (event.what == B_KEY_DOWN || event.what == B_KEY_UP) {
            EXPECT_EQ(String(event, "bytes"), "\x01"); // the control table's text for a
        }
    }
}

// A key pressed again, alone or beside another, or after its repeats,
// has only its own time, held keys and repeat count.
TEST(InputServer, AKeysEventsAgainCarryTheirOwnTimeHeldKeysAndRepeat) {
    ScriptRun run = RunScript({"--filter", TAGGING_TEST_FILTER},
                              "down d\ntap a\nup d\ntap a\ndown d\nrepeat d 1\nup d\n"
                              "down d\nup d\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const struct {
        const char* what;
        int32 key;
        int32 repeat; // 0: none
        std::vector<int> held;
    } expected[] = {
        {"_KYD", kKeyD, 0, {kKeyD}}, {"_KYD", kKeyA, 0, {kKeyA, kKeyD}},
        {"_KYU", kKeyA, 0, {kKeyD}}, {"_KYU", kKeyD, 0, {}},
        {"_KYD", kKeyA, 0, {kKeyA}}, {"_KYU", kKeyA, 0, {}},
        {"_KYD", kKeyD, 0, {kKeyD}}, {"_KYD", kKeyD, 1, {kKeyD}},
        {"_KYU", kKeyD, 0, {}},      {"_KYD", kKeyD, 0, {kKeyD}},
        {"_KYU", kKeyD, 0, {}},
    };
    ASSERT_EQ(run.events.size(), std::size(expected))
        << ::testing::PrintToString(Codes(run.events));
    int64 lastWhen = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const BMessage& event = run.events[i];
        EXPECT_EQ(Code(event.what), expected[i].what);
        EXPECT_EQ(Int32(event, "key"), expected[i].key);
        EXPECT_EQ(String(event, "bytes"), expected[i].key == kKeyA ? "a" : "d");
        int64 when = 0;
        EXPECT_EQ(event.FindInt64("when", &when), B_OK);
        EXPECT_GT(when, lastWhen);
        lastWhen = when;
        if (expected[i].repeat > 0) {
            EXPECT_EQ(Int32(event, "be:key_repeat"), expected[i].repeat);
        } else {
            EXPECT_FALSE(event.HasData("be:key_repeat", B_INT32_TYPE));
        }
        std::vector<int> held = expected[i].held;
        std::sort(held.begin(), held.end());
        EXPECT_EQ(HeldKeys(event), held);
    }
}

// The bindings text's words for the modifier keys name the same keys.
TEST(InputServer, ModifierKeysGoByTheBindingsTextsWordsToo) {
    const struct {
        const char* word;
        const char* name;
    } rows[] = {
        {"LeftAlt", "LeftCommand"},  {"rightalt", "RightCommand"}, {"LeftWin", "LeftOption"},
        {"RightWin", "RightOption"}, {"LeftCtrl", "LeftControl"},  {"RIGHTCTRL", "RightControl"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.word);
        ScriptRun byWord =
            RunScript({"--filter", TAGGING_TEST_FILTER},
                      std::string("down ") + row.word + "\ntap a\nup " + row.word + "\n");
        ScriptRun byName =
            RunScript({"--filter", TAGGING_TEST_FILTER},
                      std::string("down ") + row.name + "\ntap a\nup " + row.name + "\n");
        ASSERT_EQ(byWord.status, 0) << byWord.errors;
        ASSERT_EQ(byWord.events.size(), byName.events.size());
        ASSERT_EQ(byWord.events.size(), 6u);
        for (size_t i = 0; i < byWord.events.size(); i++) {
            EXPECT_EQ(Code(byWord.events[i].what), Code(byName.events[i].what)) << i;
            EXPECT_EQ(Int32(byWord.events[i], "modifiers"), Int32(byName.events[i], "modifiers"))
                << i;
            if (byName.events[i].HasData("key", B_INT32_TYPE)) {
                EXPECT_EQ(Int32(byWord.events[i], "key"), Int32(byName.events[i], "key")) << i;
            }
        }
    }
}

TEST(InputServer, PointerEventsStayOnTheScreenAndCountClicks) {
    ScriptRun run = RunScript({"--screen", "800x600", "--filter", TAGGING_TEST_FILTER},
                              "move 10 20\nclick\nclick\nmove by 5000 5000\nbutton down 3\n"
                              "move by -10 -1\nbutton up 3\n");
    ASSERT_EQ(run.status, 0) << run.errors;
    const struct {
        const char* what;
        BPoint where;
        int32 buttons;
        int32 clicks; // 0: none
    } expected[] = {
        {"_MMV", {10, 20}, 0, 0},   {"_MDN", {10, 20}, 1, 1},   {"_MUP", {10, 20}, 0, 0},
        {"_MDN", {10, 20}, 1, 2},   {"_MUP", {10, 20}, 0, 0},   {"_MMV", {799, 599}, 0, 0},
        {"_MDN", {799, 599}, 4, 1}, {"_MMV", {789, 598}, 4, 0}, {"_MUP", {789, 598}, 0, 0},
    };
    ASSERT_EQ(run.events.size(), std::size(expected))
        << ::testing::PrintToString(Codes(run.events));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const BMessage& event = run.events[i];
        EXPECT_EQ(Code(event.what), expected[i].what);
        EXPECT_EQ(Where(event), expected[i].where);
        EXPECT_EQ(Int32(event, "buttons"), expected[i].buttons);
        EXPECT_EQ(Int32(event, "modifiers"), 0);
        if (expected[i].clicks > 0) {
            EXPECT_EQ(Int32(event, "clicks"), expected[i].clicks);
        } else {
            EXPECT_FALSE(event.HasData("clicks", B_INT32_TYPE));
        }
    }
}

TEST(InputServer, PointerRequestsFromAnyThreadPassTheFilters) {
    ChildProcess child(
        {INPUT_SERVER, "--filter", CHAIN_TEST_FILTER, "--filter", TAGGING_TEST_FILTER});
    // F5 starts a thread that asks while the input server waits for input.
    child.Write("tap F5\n");
    ASSERT_TRUE(child.WaitForOutput("\"_MMV\"")) << child.Errors();
    // F6 asks during Filter: carried out right after that key event.
    child.Write("tap F6\n");
    ASSERT_EQ(child.Finish(), 0) << child.Errors();
    std::vector<BMessage> events = EventsOf(child);
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(Codes(events));
    int moves = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (events[i].what != B_MOUSE_MOVED)
            continue;
        ++moves;
        EXPECT_EQ(Where(events[i]), BPoint(100, 200));
        EXPECT_GT(Int32(events[i], "tagged"), 0);
    }
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(Codes({events[3], events[4], events[5]}),
              (std::vector<std::string>{"_KYD", "_MMV", "_KYU"}));
    EXPECT_EQ(Where(events[4]), BPoint(300, 400));
    EXPECT_EQ(Int32(events[4], "tagged"), 5);
}

TEST(InputServer, RawEventsPassAsWrittenAndBadLinesAreReportedAndSkipped) {
    const char raw[] = R"({"what":"_KYD","fields":{"modifiers":{"type":"int32","values":[0]}}})";
    std::string script = std::string("event ") + raw +
                         "\nbogus\ndown NoSuchKey\nevent {\"what\":\nup d\nclick 4\n"
                         "repeat d\nrepeat LeftShift\ntype a\xc3\xa9\n"
                         // Control bytes, a NUL among them, shown escaped.
                         "down \x1b[31mRED\n" +
                         std::string("bo\0gus\n", 7) +
                         "click \x1b\ntype \x07\nevent {\"what\":0,\"\\u001b\":1}\n"
                         "button up 3\n  # a comment\n\ntap d";
    ChildProcess child({INPUT_SERVER, "--filter", FAILING_TEST_FILTER});
    child.Write(script);
    ASSERT_EQ(child.Finish(), 0) << child.Errors();
    std::vector<std::string> lines = child.OutputLines();
    ASSERT_EQ(lines.size(), 3u) << child.Output();
    EXPECT_EQ(lines[0], std::string(kEventPrefix) + raw + "}");
    std::vector<BMessage> events = EventsOf(child);
    EXPECT_EQ(Codes({events[1], events[2]}), (std::vector<std::string>{"_KYD", "_KYU"}));
    const std::string& errors = child.Errors();
    for (const char* expected :
         {"FailingTestFilter destroyed", "InitCheck", "line 2: unknown action \"bogus\"",
          "line 3: unknown key \"NoSuchKey\"",
          "line 4: event: malformed JSON at column 15: unexpected end of input",
          "line 5: key \"d\" is not down", "line 6: \"4\" is not a button",
          "line 7: key \"d\" is not down: only a held key repeats (press it with \"down d\"",
          "line 8: \"LeftShift\" is a modifier key, and modifier keys do not repeat",
          "line 9: no key of the keyboard types \"\xc3\xa9\", so nothing of this line is typed",
          "line 10: unknown key \"\\x1b[31mRED\"", "line 11: unknown action \"bo\\x00gus\"",
          "line 12: \"\\x1b\" is not a button", "line 13: no key of the keyboard types \"\\x07\"",
          "line 14: event: message: unknown key \"\\x1b\"", "line 15: button 3 is not down"})
        EXPECT_NE(errors.find(expected), std::string::npos) << expected << "\n" << errors;
    for (char control : {'\x1b', '\0', '\x07'})
        EXPECT_EQ(errors.find(control), std::string::npos) << int(control);
}

TEST(InputServer, WhatFiltersPrintGoesToStandardErrorNotIntoTheEventLines) {
    ChildProcess child({INPUT_SERVER, "--filter", CHAIN_TEST_FILTER});
    child.Write("tap F7\ntap d\n");
    ASSERT_EQ(child.Finish(), 0) << child.Errors();
    std::vector<std::string> lines = child.OutputLines();
    ASSERT_EQ(lines.size(), 4u) << child.Output();
    for (const std::string& line : lines) {
        BMessage event;
        bool isNotice;
        std::string error;
        EXPECT_EQ(BPrivate::MessageFromLine(line, &event, &isNotice, &error), B_OK)
            << error << ": " << line;
    }
    EXPECT_NE(child.Errors().find("ChainTestFilter chatter"), std::string::npos) << child.Errors();
}

TEST(InputServer, TheReadableFormIsOneLinePerEventAndNotice) {
    ChildProcess child({INPUT_SERVER, "--filter", TAGGING_TEST_FILTER, "--readable"});
    child.Write("down LeftShift\ntap a\nup LeftShift\nmove 3 4\n");
    ASSERT_EQ(child.Finish(), 0) << child.Errors();
    EXPECT_EQ(child.OutputLines(), (std::vector<std::string>{
                                       "unmapped key down  LeftShift (0x4b)  left-shift",
                                       "modifiers  left-shift  (were none)",
                                       "key down  a (0x3c)  left-shift  text \"A\"",
                                       "key up  a (0x3c)  left-shift  text \"A\"",
                                       "unmapped key up  LeftShift (0x4b)",
                                       "modifiers  none  (were left-shift)",
                                       "mouse moved  (3, 4)",
                                   }));
}

// Lines gathered for fewer writes are written whole, and all of them
// before the server waits for more of the script.
TEST(InputServer, EveryLineIsWrittenWholeBeforeTheServerWaitsForInput) {
    ChildProcess child({INPUT_SERVER, "--no-filters"});
    std::string script;
    constexpr int kTaps = 400; // lines of several writes' worth
    for (int i = 0; i < kTaps; ++i)
        script += "tap a\n";
    child.Write(script + "down b\n");
    ASSERT_TRUE(child.WaitForOutput(R"("values":["b"]}}}})"
                                    "\n"))
        << child.Errors();
    std::vector<std::string> lines = child.OutputLines();
    ASSERT_EQ(lines.size(), size_t(2 * kTaps + 1));
    for (const std::string& line : lines) {
        BMessage event;
        bool isNotice = true;
        ASSERT_EQ(BPrivate::MessageFromLine(line, &event, &isNotice), B_OK) << line;
        EXPECT_FALSE(isNotice);
    }
    child.CloseInput();
    EXPECT_EQ(child.Finish(), 0) << child.Errors();
}

class InputServerStop : public ::testing::TestWithParam<int> {};

TEST_P(InputServerStop, DestroysTheFiltersOnASignal) {
    ChildProcess child({INPUT_SERVER, "--filter", TAGGING_TEST_FILTER});
    child.Write("move 1 1\n");
    ASSERT_TRUE(child.WaitForOutput("\"_MMV\"")) << child.Errors();
    child.Signal(GetParam());
    EXPECT_EQ(child.Finish(), 0) << child.Errors();
    EXPECT_NE(child.Errors().find("TaggingTestFilter destroyed"), std::string::npos)
        << child.Errors();
}

INSTANTIATE_TEST_SUITE_P(Signals, InputServerStop, ::testing::Values(SIGINT, SIGTERM));

TEST(InputServer, CommandLine) {
    const struct {
        std::vector<std::string> options;
        int status;
        const char* output; // in standard output, or else in standard error
    } cases[] = {
        {{"--help"}, 0, "Usage: input_server"},
        {{"--frobnicate"}, 2, "unknown option \"--frobnicate\""},
        {{"--readable", "--json"}, 2, "--readable is a form of the lines"},
        {{"--no-filters", "--filter", TAGGING_TEST_FILTER},
         2,
         "--no-filters and --filter do not go"},
        {{"--device-folder", "devices"}, 2, "--device-folder goes with --devices"},
        {{"my.events"}, 2, "unexpected argument \"my.events\": it takes options only"},
        {{"--events"}, 2, "--events needs a value"},
        {{"--screen", "0x5"}, 2, "--screen takes WIDTHxHEIGHT"},
        {{"--screen", "800x"}, 2, "--screen takes WIDTHxHEIGHT"},
        {{"--filter", "/nonexistent/filter.so"}, 1, "cannot load the filter add-on"},
        {{"--filter", TAGGING_TEST_FILTER, "--events", "/nonexistent/script"},
         1,
         "cannot open the event script"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = c.options;
        argv.insert(argv.begin(), INPUT_SERVER);
        ChildProcess child(argv);
        EXPECT_EQ(child.Finish(), c.status) << c.options[0];
        std::string said = c.status == 0 ? child.Output() : child.Errors();
        EXPECT_NE(said.find(c.output), std::string::npos) << c.options[0] << ": " << said;
    }
}

} // namespace
