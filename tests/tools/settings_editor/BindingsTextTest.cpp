#include <BindingsText.h>
#include <CommandText.h>
#include <ConditionText.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyInfos.h>

#include <InterfaceDefs.h>
#include <MessageJson.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

class BindingsTextTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        RegisterBitFieldTesters();
        RegisterCommandActuators();
        InitKeyIndices();
    }
};

BMessage ConditionArchive(const std::string& text) {
    size_t position = 0;
    TextError error;
    std::unique_ptr<BitFieldTester> tester = ParseCondition(text, &position, &error);
    BMessage archive;
    EXPECT_NE(tester, nullptr) << text << ": " << error.message;
    if (tester != nullptr) {
        EXPECT_EQ(tester->Archive(&archive, true), B_OK);
    }
    return archive;
}

// The answers of an entry's tester for representative modifier words.
std::string Answers(const BMessage& entry) {
    BMessage archive;
    if (entry.FindMessage("modtester", &archive) != B_OK)
        return "none";
    std::unique_ptr<BArchivable> object(instantiate_object(&archive));
    auto* tester = dynamic_cast<BitFieldTester*>(object.get());
    if (tester == nullptr)
        return "none";
    std::string answers;
    for (uint32 word : {0x0u, 0x1004u, 0x2004u, 0x101u, 0x1105u, 0x402u, 0x8040u, 0x9145u, 0x8u,
                        0x20u, 0x90u, 0x10000u, 0xffffffffu})
        answers += tester->isMatching(word) ? 'y' : 'n';
    return answers;
}

// list, then apply: the text of the settings read back gives the same
// entries, and so the same table.
void ExpectRoundTrip(const BMessage& settings, size_t keptLines) {
    const std::string text = BindingsTextOf(settings);
    std::vector<Diagnostic> diagnostics;
    const std::vector<BMessage> read = ParseBindings(text, &diagnostics);
    // Warnings (such as a program this machine does not have) change
    // nothing that is read.
    for (const Diagnostic& diagnostic : diagnostics)
        if (!diagnostic.warning)
            ADD_FAILURE() << diagnostic.line << ":" << diagnostic.column << ": "
                          << diagnostic.message << "\n"
                          << text;
    const std::vector<BMessage> entries = HotkeyEntriesOf(settings);
    ASSERT_EQ(read.size(), entries.size()) << text;
    for (size_t i = 0; i < entries.size(); i++) {
        EXPECT_EQ(read[i], entries[i]) << "entry " << i << " of\n" << text;
        EXPECT_EQ(Answers(read[i]), Answers(entries[i]));
    }
    size_t kept = 0;
    for (const char* prefix : {"\n#json ", "\n#flattened "}) {
        for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1))
            kept++;
    }
    EXPECT_EQ(kept, keptLines) << text;
}

TEST_F(BindingsTextTest, TheHotkeyFixturesComeBackWhole) {
    size_t files = 0;
    for (const auto& file : std::filesystem::directory_iterator(FIXTURES)) {
        if (file.path().extension() != ".json")
            continue;
        SCOPED_TRACE(file.path().string());
        std::ifstream in(file.path());
        std::stringstream json;
        json << in.rdbuf();
        BMessage settings;
        std::string error;
        ASSERT_EQ(BPrivate::MessageFromJson(json.str(), &settings, &error), B_OK) << error;
        ExpectRoundTrip(settings, 0);
        files++;
    }
    EXPECT_GT(files, 0u);
}

// Command texts of every command class, with the words that are hard to
// write: blanks, quotes, backslashes, $$ escapes and UTF-8.
constexpr const char* kCommandTexts[] = {
    "*Beep",
    "",
    "/usr/bin/printf \"%s|%s\\n\" \"two  words\" back\\\\slash \"q\\\"uote\" ünïcödé",
    "\"*not a keyword\" tab\\there \"new\\nline\"",
    "*LaunchHandler text/html",
    "*LaunchHandler \"type with blanks\"",
    "*LaunchHandler",
    "*InsertString hi there!",
    "*InsertString \"two  blanks\" \"a \\\"quote\\\"\" back\\\\slash",
    "*InsertString Dear $$shift-a$$lice, $$con-c$$ a$$tab$$b $$rightalt-shift-delete$$",
    "*InsertString $$65$$ $$010$$ price: $$0x20AC$$ 5 $$-1$$ $$foo$$ $$$$",
    "*InsertString café naïve 日本 $$0x1F600$$",
    "*InsertString 50$$ off",
    "*InsertString",
    "*Multi \"*InsertString \\\"hello world\\\"\" /usr/bin/true \"*Multi \\\"*MouseDown 2\\\" "
    "*Beep\"",
    "*Multi",
    "*MouseDown",
    "*MouseUp 2 3",
    "*MouseButton 0",
    "*MouseButton 1 2 3",
    "*MoveMouseTo 50% 50%",
    "*MoveMouse -10 +5",
    "*MoveMouse 12.5%-3.25 0",
    "*MoveMouseTo 33.333% 1e3",
    "*MoveMouseTo 100%-1 0.1%+0.1",
    "*SendMessage application/x-vnd.velnor-test 'Tst1' flag \"text=two words\" n:int8=-3 "
    "m:int16=300 i:int32=-70000 l:int64=5 b:bool=false f:float=0.1 d:double=2.5 p:point=1,2 "
    "r:rect=0,0,10.5,20 ü=ö \"q=a\\\"b\\\\c\"",
    "*SendMessage application/x-vnd.velnor-test 0x1234",
    "*SendMessage",
    "*Key Esc",
    "*Key \"Caps Lock\" control-shift",
    "*Key LeftControl none",
    "*Key a rightalt",
    "*Key 0x4b",
    "*Key nosuchkey",
    "*TapHold \"*Key Esc\" LeftControl",
    "*TapHold \"*InsertString \\\"a b\\\"\" RightShift 150",
    "*TapHold *Beep 0x1ff 1",
    "*TapHold \"*TapHold *Beep Esc\" Tab 5000",
};

constexpr const char* kConditions[] = {
    "always",
    "never",
    "control !shift",
    "rightoption !leftoption capslock",
    "not(any(shift, all(control, command)))",
    "atleast 2 (shift, {}, !0x10000)",
};

TEST_F(BindingsTextTest, EveryCommandClassWithAwkwardWordsComesBackWhole) {
    const int32 keys[] = {0x26, 0x5b, 0x12, 0x1ff, -1, 0x46, 0x33, 0x1d};
    BMessage settings;
    size_t i = 0;
    for (const char* text : kCommandTexts) {
        for (const char* condition : kConditions) {
            BMessage entry = HotkeyEntryOf(keys[i++ % std::size(keys)], ConditionArchive(condition),
                                           CommandArchiveOf(text));
            settings.AddMessage("spec", &entry);
        }
        std::string written;
        EXPECT_TRUE(CommandTextOf(CommandArchiveOf(text), &written)) << text;
    }
    ExpectRoundTrip(settings, 0);
}

TEST_F(BindingsTextTest, ChainsOfKeysComeBackWholeAndHaveNoKeyOfTheirOwn) {
    std::vector<Diagnostic> diagnostics;
    const std::vector<BMessage> entries =
        ParseBindings("x control ; c always = *Beep\n"
                      "Tab shift;Tab shift ; Esc !control = *Multi \"*Key a\" *Beep\n"
                      "x control ; = *Beep\n"
                      "x control ;\n",
                      &diagnostics);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0].line, 3);
    EXPECT_EQ(diagnostics[1].line, 4);
    BMessage settings;
    for (const BMessage& entry : entries) {
        // A reader that knows no chains skips an entry without a "key".
        EXPECT_FALSE(entry.HasData("key", B_INT32_TYPE));
        settings.AddMessage("spec", &entry);
    }
    EXPECT_EQ(entries[0], ChainEntryOf({{0x4d, ConditionArchive("control")},
                                        {0x4e, ConditionArchive("always")}},
                                       CommandArchiveOf("*Beep")));
    ExpectRoundTrip(settings, 0);
    EXPECT_EQ(BindingsTextOf(settings),
              "X control ; C always = *Beep\n"
              "Tab shift ; Tab shift ; Esc !control = *Multi \"*Key A\" *Beep\n");
}

TEST_F(BindingsTextTest, WhatTheTextCannotShowIsKeptAsItIs) {
    const BMessage always = ConditionArchive("always");
    const BMessage beep = CommandArchiveOf("*Beep");
    BMessage coded = HotkeyEntryOf(0x26, always, beep);
    coded.what = 'Hkey';
    BMessage extraField = HotkeyEntryOf(0x26, always, beep);
    extraField.AddString("note", "mine");
    BMessage noTester;
    noTester.AddInt32("key", 0x26);
    noTester.AddMessage("act", &beep);
    BMessage unknownCommand;
    unknownCommand.AddString("class", "NoSuchCommandActuator");
    BMessage testerWithoutBits;
    testerWithoutBits.AddString("class", "HasBitsFieldTester");
    BMessage beepWithField = beep;
    beepWithField.AddInt32("volume", 3);
    BMessage controlByte = CommandArchiveOf("*Beep");
    controlByte.MakeEmpty();
    controlByte.AddString("class", "LaunchCommandActuator");
    controlByte.AddString("largv", "/bin/echo");
    controlByte.AddString("largv", "bell\a");
    BMessage badEscape = CommandArchiveOf("*InsertString a$$tab$$b");
    badEscape.ReplaceInt32("ooffsets", 0, 7);
    // JSON cannot carry a field name that is not UTF-8.
    BMessage notUtf8 = HotkeyEntryOf(0x26, always, beep);
    notUtf8.AddBool("\xff\xfe", true);

    // Every level of a nested multi command doubles the backslashes of the
    // text inside it.
    BMessage nested = CommandArchiveOf("*InsertString \"a b\"");
    for (int level = 0; level < 40; level++) {
        BMessage outer;
        outer.AddString("class", "MultiCommandActuator");
        outer.AddMessage("subs", &nested);
        nested = outer;
    }

    BMessage settings;
    for (const BMessage& entry :
         {HotkeyEntryOf(0x26, always, nested), coded, extraField, noTester,
          HotkeyEntryOf(0x26, always, unknownCommand), HotkeyEntryOf(0x26, testerWithoutBits, beep),
          HotkeyEntryOf(0x26, always, beepWithField), HotkeyEntryOf(0x26, always, controlByte),
          HotkeyEntryOf(0x26, always, badEscape), notUtf8,
          HotkeyEntryOf(0x26, ConditionArchive("control"), beep)})
        settings.AddMessage("spec", &entry);
    ExpectRoundTrip(settings, 10);
    EXPECT_NE(BindingsTextOf(settings).find("\n#flattened "), std::string::npos);
}

TEST_F(BindingsTextTest, EveryErrorOfAFileIsReportedAtItsLineAndColumn) {
    const std::string text =
        "# one error of each kind\n"
        "Tab control !shift = *Beep\n"
        "Tabb control = *Beep\n"
        "Tab control !ctl = *Beep\n"
        "Tab control *Beep\n"
        "\"Kpd Entr always = *Beep\n"
        "0x12g always = *Beep\n"
        "#json {\"what\": 0, \"fields\": \n"
        "Tab shift = *Mutli \"*Beep\"\n"
        "  \"Kpd Entr\"  all(control, not(shift))  =   *InsertString hi \t \r\n" +
        std::string("Tab control = *InsertString a\0b\n", 32) + std::string(100000, 'X') +
        " control = *Beep\n" + "Tab control = *InsertString " + std::string(1000001, 'a') + "\n" +
        "F1 always = *Key Tabb\n"
        "F1 always = *TapHold *Beep\n"
        "F1 always = *Multi \"*InsertString a\xff\"\n";
    std::vector<Diagnostic> diagnostics;
    const std::vector<BMessage> entries = ParseBindings(text, &diagnostics);
    const struct {
        int line;
        size_t column;
        bool warning;
        std::string message;
    } expected[] = {
        {3, 1, false, "unknown key name \"Tabb\""},
        {4, 14, false, "unknown modifier \"ctl\""},
        {5, 13, false, "expected \"=\""},
        {6, 1, false, "quote is not closed"},
        {7, 1, false, "is no key code"},
        {8, 29, false, "the kept binding is no message"},
        {9, 13, true,
         "\"*Mutli\" is no command keyword, so this command beeps (did you mean "
         "\"*Multi\"?"},
        {11, 30, false, "a NUL byte (\\0) cannot be part of a binding"},
        // Outside text is named, but not whole.
        {12, 1, false, "unknown key name \"" + std::string(64, 'X') + "... (100000 bytes)\" ("},
        {13, 15, true, "it types 1000001 characters from one key, more than"},
        {14, 13, true, "\"Tabb\" is no key name, so \"*Key\" holds no key"},
        {15, 13, true, "no key is named, so \"*TapHold\" holds no key"},
        {16, 13, true, "the text to type is not UTF-8 (a byte 0xff starts no character)"},
    };
    ASSERT_EQ(diagnostics.size(), std::size(expected));
    for (size_t i = 0; i < diagnostics.size(); i++) {
        SCOPED_TRACE(diagnostics[i].message);
        EXPECT_EQ(diagnostics[i].line, expected[i].line);
        EXPECT_EQ(diagnostics[i].column, expected[i].column);
        EXPECT_EQ(diagnostics[i].warning, expected[i].warning);
        EXPECT_NE(diagnostics[i].message.find(expected[i].message), std::string::npos);
    }
    // The good lines, and the doubtful ones, give their entries.
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[0],
              HotkeyEntryOf(0x26, ConditionArchive("control !shift"), CommandArchiveOf("*Beep")));
    EXPECT_EQ(entries[2], HotkeyEntryOf(0x5b, ConditionArchive("all(control, not(shift))"),
                                        CommandArchiveOf("*InsertString hi")));
}

TEST_F(BindingsTextTest, KeysAreWrittenByNameWhereTheNameGivesTheCodeBack) {
    const struct {
        int32 key;
        const char* text;
    } cases[] = {
        {0x26, "Tab"},       {0x5b, "\"Kpd Entr\""}, {0x3c, "A"},        {0x12, "1"},
        {0x33, "\"\\\\\""},  {0x1d, "\"=\""},        {0x0, "0x0"},       {0x4b, "0x4b"},
        {0x1ff, "0x1ff"},    {-1, "0xffffffff"},     {0x8e, "VolumeUp"}, {0x80, "F13"},
        {0x6a, "\"Kpd =\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyText(c.key), c.text);
        std::vector<Diagnostic> diagnostics;
        std::vector<BMessage> entries =
            ParseBindings(std::string(c.text) + " always = *Beep", &diagnostics);
        ASSERT_EQ(entries.size(), 1u) << c.text;
        int32 key = 0;
        entries[0].FindInt32("key", &key);
        EXPECT_EQ(key, c.key) << c.text;
    }
}

} // namespace
