#include <ConditionText.h>

#include <ActiveAppFieldTester.h>

#include <InterfaceDefs.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

BMessage ArchiveOf(const BitFieldTester& tester) {
    BMessage archive;
    EXPECT_EQ(tester.Archive(&archive, true), B_OK);
    return archive;
}

std::unique_ptr<BitFieldTester> Parse(const std::string& text, TextError* error) {
    size_t position = 0;
    return ParseCondition(text, &position, error);
}

std::unique_ptr<BitFieldTester> Bits(uint32 required, uint32 forbidden) {
    return std::make_unique<HasBitsFieldTester>(required, forbidden);
}

std::unique_ptr<BitFieldTester> AtLeast(int32 minimum,
                                        std::vector<std::unique_ptr<BitFieldTester>> slaves) {
    auto tester = std::make_unique<MinMatchFieldTester>(minimum, true);
    for (auto& slave : slaves)
        tester->AddSlave(slave.release());
    return tester;
}

template <class... Slaves> std::vector<std::unique_ptr<BitFieldTester>> List(Slaves... slaves) {
    std::vector<std::unique_ptr<BitFieldTester>> list;
    (list.push_back(std::move(slaves)), ...);
    return list;
}

constexpr uint32 kControl = B_CONTROL_KEY | B_LEFT_CONTROL_KEY;
constexpr uint32 kRightControl = B_CONTROL_KEY | B_RIGHT_CONTROL_KEY;
constexpr uint32 kShift = B_SHIFT_KEY | B_LEFT_SHIFT_KEY;
constexpr uint32 kCommand = B_COMMAND_KEY | B_LEFT_COMMAND_KEY;
constexpr uint32 kOption = B_OPTION_KEY | B_RIGHT_OPTION_KEY;
constexpr uint32 kWords[] = {0,
                             kControl,
                             kRightControl,
                             kShift,
                             kControl | kShift,
                             kCommand,
                             kControl | kCommand,
                             kOption,
                             kControl | kOption | kShift,
                             B_CAPS_LOCK,
                             kControl | B_NUM_LOCK,
                             B_MENU_KEY | B_SCROLL_LOCK,
                             0x10000};

struct ConditionCase {
    const char* text;
    std::unique_ptr<BitFieldTester> tester;
    // The answers for kWords, one character each: y or n.
    const char* answers;
    // The text written back, when it differs from the text.
    const char* written;
};

// The text parses to the case's tester, answers as it says, and is written
// back as it says.
void ExpectCondition(const ConditionCase& c) {
    SCOPED_TRACE(c.text);
    TextError error;
    std::unique_ptr<BitFieldTester> tester = Parse(c.text, &error);
    ASSERT_NE(tester, nullptr) << error.message;
    EXPECT_EQ(ArchiveOf(*tester), ArchiveOf(*c.tester));
    std::string answers;
    for (const uint32 word : kWords)
        answers += tester->isMatching(word) ? 'y' : 'n';
    EXPECT_EQ(answers, c.answers);
    std::string written;
    ASSERT_TRUE(ConditionTextOf(ArchiveOf(*tester), &written));
    EXPECT_EQ(written, c.written != nullptr ? c.written : c.text);
}

TEST(ConditionTextTest, TextsBuildTheirTestersAnswerAsTheySayAndAreWrittenBack) {
    ConditionCase cases[] = {
        {"always", std::make_unique<ConstantFieldTester>(true), "yyyyyyyyyyyyy", nullptr},
        {"NEVER", std::make_unique<ConstantFieldTester>(false), "nnnnnnnnnnnnn", "never"},
        {"control", Bits(B_CONTROL_KEY, 0), "nyynynynynynn", nullptr},
        {"control !shift", Bits(B_CONTROL_KEY, B_SHIFT_KEY), "nyynnnynnnynn", nullptr},
        {"ctrl !shift", Bits(B_CONTROL_KEY, B_SHIFT_KEY), "nyynnnynnnynn", "control !shift"},
        {"rightcontrol", Bits(B_RIGHT_CONTROL_KEY, 0), "nnynnnnnnnnnn", nullptr},
        {"leftcontrol !rightcontrol", Bits(B_LEFT_CONTROL_KEY, B_RIGHT_CONTROL_KEY),
         "nynnynynynynn", nullptr},
        {"alt", Bits(B_COMMAND_KEY, 0), "nnnnnyynnnnnn", "command"},
        {"win", Bits(B_OPTION_KEY, 0), "nnnnnnnyynnnn", "option"},
        {"rightwin !leftwin", Bits(B_RIGHT_OPTION_KEY, B_LEFT_OPTION_KEY), "nnnnnnnyynnnn",
         "rightoption !leftoption"},
        {"capslock", Bits(B_CAPS_LOCK, 0), "nnnnnnnnnynnn", nullptr},
        {"numlock scrolllock", Bits(B_NUM_LOCK | B_SCROLL_LOCK, 0), "nnnnnnnnnnnnn",
         "scrolllock numlock"},
        {"!menu !0x10000", Bits(0, B_MENU_KEY | 0x10000), "yyyyyyyyyyynn", nullptr},
        {"0x10000", Bits(0x10000, 0), "nnnnnnnnnnnny", nullptr},
        {"{}", Bits(0, 0), "yyyyyyyyyyyyy", nullptr},
        {"{ control }", Bits(B_CONTROL_KEY, 0), "nyynynynynynn", "control"},
        {"control !control", Bits(B_CONTROL_KEY, B_CONTROL_KEY), "nnnnnnnnnnnnn", nullptr},
        {"not(shift)", std::make_unique<NotFieldTester>(Bits(B_SHIFT_KEY, 0).release()),
         "yyynnyyynyyyy", nullptr},
        {"any(control, command)", AtLeast(1, List(Bits(B_CONTROL_KEY, 0), Bits(B_COMMAND_KEY, 0))),
         "nyynyyynynynn", nullptr},
        {"all(control, not(shift))",
         AtLeast(2, List(Bits(B_CONTROL_KEY, 0),
                         std::make_unique<NotFieldTester>(Bits(B_SHIFT_KEY, 0).release()))),
         "nyynnnynnnynn", nullptr},
        {"atleast 2 (shift, control, option)",
         AtLeast(2, List(Bits(B_SHIFT_KEY, 0), Bits(B_CONTROL_KEY, 0), Bits(B_OPTION_KEY, 0))),
         "nnnnynnnynnnn", nullptr},
        {"all()", AtLeast(0, List()), "yyyyyyyyyyyyy", nullptr},
        {"any()", AtLeast(1, List()), "nnnnnnnnnnnnn", nullptr},
        {"atleast -1 ()", AtLeast(-1, List()), "nnnnnnnnnnnnn", nullptr},
        {"atleast 0 (shift)", AtLeast(0, List(Bits(B_SHIFT_KEY, 0))), "nnnyynnnynnnn", nullptr},
        {"atleast 3 (shift, control)",
         AtLeast(3, List(Bits(B_SHIFT_KEY, 0), Bits(B_CONTROL_KEY, 0))), "nnnnnnnnnnnnn", nullptr},
        {"any(always, never)",
         AtLeast(1, List(std::make_unique<ConstantFieldTester>(true),
                         std::make_unique<ConstantFieldTester>(false))),
         "yyyyyyyyyyyyy", nullptr},
    };
    for (const ConditionCase& c : cases)
        ExpectCondition(c);
}

std::unique_ptr<BitFieldTester> App(std::vector<std::string> names) {
    return std::make_unique<ActiveAppFieldTester>(std::move(names));
}

std::unique_ptr<BitFieldTester> NotApp(std::vector<std::string> names) {
    return std::make_unique<NotFieldTester>(App(std::move(names)).release());
}

// With no desktop to ask no application has the focus: "app=" never holds,
// "app!=" always does.
TEST(ConditionTextTest, ApplicationConditionsBuildTheirTestersAndAreWrittenBack) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ConditionCase cases[] = {
        {"app=firefox", App({"firefox"}), "nnnnnnnnnnnnn", nullptr},
        {"APP!=kitty", NotApp({"kitty"}), "yyyyyyyyyyyyy", "app!=kitty"},
        {"not(app=kitty)", NotApp({"kitty"}), "yyyyyyyyyyyyy", "app!=kitty"},
        {"{app=x}", App({"x"}), "nnnnnnnnnnnnn", "app=x"},
        {"control app!=kitty", AtLeast(2, List(Bits(B_CONTROL_KEY, 0), NotApp({"kitty"}))),
         "nyynynynynynn", nullptr},
        // The modifiers come first, wherever they are written.
        {"app!=(firefox, \"My App\", org.gnome.Nautilus) !shift",
         AtLeast(2,
                 List(Bits(0, B_SHIFT_KEY), NotApp({"firefox", "My App", "org.gnome.Nautilus"}))),
         "yyynnyyynyyyy", "!shift app!=(firefox, \"My App\", org.gnome.Nautilus)"},
        {"app=a app!=\"b\\\"c;\"", AtLeast(2, List(App({"a"}), NotApp({"b\"c;"}))), "nnnnnnnnnnnnn",
         nullptr},
        {"any(app=a, control app!=b)",
         AtLeast(1, List(App({"a"}), AtLeast(2, List(Bits(B_CONTROL_KEY, 0), NotApp({"b"}))))),
         "nyynynynynynn", nullptr},
        {"all(app!=a, control)", AtLeast(2, List(NotApp({"a"}), Bits(B_CONTROL_KEY, 0))),
         "nyynynynynynn", nullptr},
    };
    for (const ConditionCase& c : cases)
        ExpectCondition(c);
    BMessage withoutApps;
    withoutApps.AddString("class", "ActiveAppFieldTester");
    std::string text;
    EXPECT_FALSE(ConditionTextOf(withoutApps, &text));
}

TEST(ConditionTextTest, ABadConditionSaysWhereAndWhat) {
    const struct {
        const char* text;
        size_t offset;
        const char* message;
    } cases[] = {
        {"", 0, "a condition is missing"},
        {"  = *Beep", 2, "a condition is missing"},
        {"control !ctl", 9, "unknown modifier \"ctl\""},
        {"control !", 9, "expected a modifier name after \"!\""},
        {"not shift", 4, "expected \"(\" after \"not\""},
        {"not(shift", 9, "expected \")\""},
        {"any(shift control", 17, "\",\" or \")\""},
        {"any(shift; control)", 9, "\",\" or \")\""},
        {"atleast two (shift)", 8, "expected a whole number"},
        {"atleast 99999999999 (shift)", 8, "expected a whole number"},
        {"{control", 8, "\"}\""},
        {"0x1000000000", 0, "unknown modifier"},
        {"(shift)", 0, "expected a condition, found \"(\""},
        {"control app", 8, "\"app\" takes \"=NAME\" or \"!=NAME\""},
        {"app =firefox", 0, "\"app\" takes"},
        {"app=", 4, "expected an application name"},
        {"app= firefox", 4, "expected an application name"},
        {"app=(a,", 7, "expected an application name"},
        {"app=()", 5, "expected an application name"},
        {"app=(a b)", 7, "\",\" or \")\" in the list of applications"},
        {"!app=x", 0, "write \"app!=NAME\""},
        {"app=\"x", 4, "quote is not closed"},
        {"app=\"a\tb\"", 6, "no control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextError error;
        EXPECT_EQ(Parse(c.text, &error), nullptr);
        EXPECT_EQ(error.offset, c.offset) << error.message;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << error.message;
    }
}

TEST(ConditionTextTest, NestingIsBoundedAndAnArchiveOfAnotherClassHasNoText) {
    std::string deep;
    for (int i = 0; i < 40; i++)
        deep += "not(";
    deep += "shift" + std::string(40, ')');
    TextError error;
    EXPECT_EQ(Parse(deep, &error), nullptr);
    EXPECT_NE(error.message.find("nested more than"), std::string::npos) << error.message;

    BMessage other;
    other.AddString("class", "BeepCommandActuator");
    std::string text;
    EXPECT_FALSE(ConditionTextOf(other, &text));
    BMessage notWithoutSlave;
    notWithoutSlave.AddString("class", "NotFieldTester");
    EXPECT_FALSE(ConditionTextOf(notWithoutSlave, &text));
}

} // namespace
