#include "ActuatorHarness.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// No input server runs in this process, so the main screen is 1024 x 768:
// its frame is (0, 0, 1023, 767).
class MoveMouseCommandActuatorTest : public ::testing::Test {
protected:
    MoveMouseCommandActuatorTest() { RegisterCommandActuators(); }
};

BMessage PointerAt(BPoint where) {
    BMessage mouse(B_MOUSE_MOVED);
    mouse.AddInt64("when", 500);
    mouse.AddPoint("where", where);
    mouse.AddInt32("buttons", 0);
    return mouse;
}

BMessage Moved(BPoint where, int32 buttons, int64 when) {
    BMessage event(B_MOUSE_MOVED);
    event.AddPoint("where", where);
    event.AddInt32("buttons", buttons);
    event.AddInt64("when", when);
    return event;
}

std::unique_ptr<CommandActuator> Make(bool absolute, Words words) {
    if (absolute)
        return std::make_unique<MoveMouseToCommandActuator>(words.Count(), words.Argv());
    return std::make_unique<MoveMouseByCommandActuator>(words.Count(), words.Argv());
}

TEST_F(MoveMouseCommandActuatorTest, WorkedExamplesFromAPointerAt100By100) {
    const struct {
        bool absolute;
        Words words;
        float xPercent, xPixels, yPercent, yPixels;
        BPoint where;
    } rows[] = {
        {true, {"*MoveMouseTo", "50%", "50%"}, 0.5f, 0, 0.5f, 0, BPoint(511.5f, 383.5f)},
        {true, {"*MoveMouseTo", "100%-10", "10"}, 1, -10, 0, 10, BPoint(1013, 10)},
        {true, {"*MoveMouseTo", "25%+10"}, 0.25f, 10, 0, 0, BPoint(265.75f, 0)},
        {true, {"*MoveMouseTo", "150%", "-5"}, 1.5f, 0, 0, -5, BPoint(1023, 0)},
        {true, {"*MoveMouseTo"}, 0, 0, 0, 0, BPoint(0, 0)},
        {true, {"*MoveMouseTo", "1", "2", "3"}, 0, 1, 0, 2, BPoint(1, 2)},
        {false, {"*MoveMouse", "10", "-5"}, 0, 10, 0, -5, BPoint(110, 95)},
        {false, {"*MoveMouse", "-10%"}, -0.1f, 0, 0, 0, BPoint(0, 100)},
        {false, {"*MoveMouse", "0", "100%"}, 0, 0, 1, 0, BPoint(100, 767)},
    };
    for (auto row : rows) {
        SCOPED_TRACE(::testing::PrintToString(
            std::vector<std::string>(row.words.Argv(), row.words.Argv() + row.words.Count())));
        std::unique_ptr<CommandActuator> actuator = Make(row.absolute, row.words);
        BMessage archive = ArchiveOf(*actuator);
        float value = NAN;
        EXPECT_EQ(archive.FindFloat("xPercent", &value), B_OK);
        EXPECT_FLOAT_EQ(value, row.xPercent);
        EXPECT_EQ(archive.FindFloat("xPixels", &value), B_OK);
        EXPECT_FLOAT_EQ(value, row.xPixels);
        EXPECT_EQ(archive.FindFloat("yPercent", &value), B_OK);
        EXPECT_FLOAT_EQ(value, row.yPercent);
        EXPECT_EQ(archive.FindFloat("yPixels", &value), B_OK);
        EXPECT_FLOAT_EQ(value, row.yPixels);

        ActuatorRun run =
            Feed(*actuator, {KeyEvent(B_KEY_DOWN, 1000)}, PointerAt(BPoint(100, 100)));
        EXPECT_EQ(run.results, std::vector<filter_result>{B_DISPATCH_MESSAGE});
        EXPECT_EQ(run.asyncData, std::vector<void*>{nullptr});
        BMessage expected = Moved(row.where, 1, 1001);
        EXPECT_EQ(run.appended, std::vector<BMessage>{expected});
        // The move is now the remembered pointer event.
        EXPECT_EQ(run.lastMouseMsg, expected);
    }
}

TEST_F(MoveMouseCommandActuatorTest, ParseArgReadsAShareAndAPixelCount) {
    Words words{"*MoveMouseTo"};
    MoveMouseToCommandActuator actuator(words.Count(), words.Argv());
    const struct {
        const char* text;
        float percent, pixels;
    } rows[] = {
        {"10+25%", 0.25f, 10},
        {"10-20%", 0.1f, 0},
        {"abc", 0, 0},
        {"+7", 0, 7},
        {"10%20%", 0.1f, 20},
        {"50%", 0.5f, 0},
        {"100%-10", 1, -10},
        {"-5%", -0.05f, 0},
        {"12.5", 0, 12.5f},
        {"25%+10", 0.25f, 10},
        {"%5", 0, 5},
        {"x=3%,y", 0.03f, 0},
        {"", 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        float percent = 0, pixels = -1;
        actuator.ParseArg(row.text, percent, pixels);
        EXPECT_FLOAT_EQ(percent, row.percent);
        EXPECT_FLOAT_EQ(pixels, row.pixels);
    }
    // Without a "%" the share is left as it was.
    float percent = 0.75f, pixels = 0;
    actuator.ParseArg("-3", percent, pixels);
    EXPECT_FLOAT_EQ(percent, 0.75f);
    EXPECT_FLOAT_EQ(pixels, -3);
}

TEST_F(MoveMouseCommandActuatorTest, TheMoveCarriesTheKeyEventsButtonsAndFollowsInTime) {
    Words words{"*MoveMouseTo", "10", "20"};
    MoveMouseToCommandActuator actuator(words.Count(), words.Argv());
    const struct {
        const char* name;
        bool hasButtons;
        int32 buttons;
        int32 expected;
    } rows[] = {
        {"none", false, 0, 1},
        {"zero", true, 0, 1},
        {"secondary", true, 2, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        BMessage key = KeyEvent(B_KEY_DOWN, 1000);
        if (row.hasButtons)
            key.AddInt32("buttons", row.buttons);
        ActuatorRun run = Feed(actuator, {key}, BMessage());
        EXPECT_EQ(run.appended, std::vector<BMessage>{Moved(BPoint(10, 20), row.expected, 1001)});
    }

    // A command from another program sees a copy of whatever event is
    // filtered, here a pointer event with a button held.
    BMessage pointer = PointerAt(BPoint(3, 3));
    pointer.ReplaceInt32("buttons", 4);
    pointer.what = B_KEY_DOWN;
    ActuatorRun run = Feed(actuator, {pointer}, PointerAt(BPoint(3, 3)));
    EXPECT_EQ(run.appended, std::vector<BMessage>{Moved(BPoint(10, 20), 4, 501)});

    // A key event without a time gives a move without one.
    run = Feed(actuator, {BMessage(B_UNMAPPED_KEY_DOWN)}, BMessage());
    ASSERT_EQ(run.appended.size(), 1u);
    EXPECT_FALSE(run.appended[0].HasData("when", B_INT64_TYPE));
    EXPECT_EQ(run.appended[0].CountNames(B_ANY_TYPE), 2);
}

TEST_F(MoveMouseCommandActuatorTest, TwoMovesInOnePassChainTheirPlacesAndTimes) {
    Words to{"*MoveMouseTo", "50%", "50%"};
    Words by{"*MoveMouse", "10", "-5"};
    MoveMouseToCommandActuator absolute(to.Count(), to.Argv());
    MoveMouseByCommandActuator relative(by.Count(), by.Argv());
    BMessage key = KeyEvent(B_KEY_DOWN, 1000);
    BMessage lastMouse;
    BList outEvents;
    void* asyncData = nullptr;
    EXPECT_EQ(absolute.KeyEvent(&key, &outEvents, &asyncData, &lastMouse), B_DISPATCH_MESSAGE);
    EXPECT_EQ(relative.KeyEvent(&key, &outEvents, &asyncData, &lastMouse), B_DISPATCH_MESSAGE);
    ASSERT_EQ(outEvents.CountItems(), 2);
    std::unique_ptr<BMessage> first(static_cast<BMessage*>(outEvents.ItemAt(0)));
    std::unique_ptr<BMessage> second(static_cast<BMessage*>(outEvents.ItemAt(1)));
    EXPECT_EQ(*first, Moved(BPoint(511.5f, 383.5f), 1, 1001));
    EXPECT_EQ(*second, Moved(BPoint(521.5f, 378.5f), 1, 1002));
    EXPECT_EQ(lastMouse, *second);
}

TEST_F(MoveMouseCommandActuatorTest, ADragBuiltInOnePassKeepsItsOrderInTime) {
    // What a multi command of four would make of one key press: every event
    // follows the one before it, and the buttons go where the moves went.
    Words to{"*MoveMouseTo", "10", "10"}, down{"*MouseDown"}, by{"*MoveMouse", "50", "0"},
        up{"*MouseUp"};
    MoveMouseToCommandActuator start(to.Count(), to.Argv());
    MouseDownCommandActuator press(down.Count(), down.Argv());
    MoveMouseByCommandActuator drag(by.Count(), by.Argv());
    MouseUpCommandActuator release(up.Count(), up.Argv());
    BMessage key = KeyEvent(B_KEY_DOWN, 1000);
    BMessage lastMouse = PointerAt(BPoint(300, 300));
    BList outEvents;
    void* asyncData = nullptr;
    for (CommandActuator* actuator :
         std::initializer_list<CommandActuator*>{&start, &press, &drag, &release})
        actuator->KeyEvent(&key, &outEvents, &asyncData, &lastMouse);

    const struct {
        uint32 what;
        BPoint where;
    } expected[] = {
        {B_MOUSE_MOVED, BPoint(10, 10)},
        {B_MOUSE_DOWN, BPoint(10, 10)},
        {B_MOUSE_MOVED, BPoint(60, 10)},
        {B_MOUSE_UP, BPoint(60, 10)},
    };
    ASSERT_EQ(outEvents.CountItems(), 4);
    int64 previous = 1000;
    for (int32 i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        std::unique_ptr<BMessage> event(static_cast<BMessage*>(outEvents.ItemAt(i)));
        EXPECT_EQ(event->what, expected[i].what);
        BPoint where;
        EXPECT_EQ(event->FindPoint("where", &where), B_OK);
        EXPECT_EQ(where, expected[i].where);
        int64 when = 0;
        EXPECT_EQ(event->FindInt64("when", &when), B_OK);
        EXPECT_GT(when, previous);
        previous = when;
    }
}

TEST_F(MoveMouseCommandActuatorTest, ReleasesAndAnUnknownPointerMoveNothing) {
    Words to{"*MoveMouseTo", "50%"};
    Words by{"*MoveMouse", "10"};
    MoveMouseToCommandActuator absolute(to.Count(), to.Argv());
    MoveMouseByCommandActuator relative(by.Count(), by.Argv());
    for (CommandActuator* actuator :
         std::initializer_list<CommandActuator*>{&absolute, &relative}) {
        SCOPED_TRACE(actuator->ClassName().String());
        ActuatorRun run = Feed(*actuator, {KeyEvent(B_KEY_UP, 1), KeyEvent(B_UNMAPPED_KEY_UP, 2)},
                               PointerAt(BPoint(7, 8)));
        EXPECT_EQ(run.results, (std::vector<filter_result>{B_SKIP_MESSAGE, B_SKIP_MESSAGE}));
        EXPECT_TRUE(run.appended.empty());
        EXPECT_EQ(run.lastMouseMsg, PointerAt(BPoint(7, 8)));
    }

    // Before any pointer position is known a relative move has no start.
    BMessage noWhere(B_MOUSE_DOWN);
    noWhere.AddInt32("buttons", 1);
    ActuatorRun run = Feed(relative, {KeyEvent(B_KEY_DOWN, 1)}, noWhere);
    EXPECT_EQ(run.results, std::vector<filter_result>{B_SKIP_MESSAGE});
    EXPECT_TRUE(run.appended.empty());
    EXPECT_EQ(run.lastMouseMsg, noWhere);
}

TEST_F(MoveMouseCommandActuatorTest, ArchivesKeepEveryFloatExactly) {
    BMessage archive;
    archive.AddString("class", "MoveMouseByCommandActuator");
    archive.AddFloat("xPercent", 0.1f);
    archive.AddFloat("yPercent", -1e-7f);
    archive.AddFloat("xPixels", -3.25f);
    archive.AddFloat("yPixels", 16777215.0f);
    std::unique_ptr<CommandActuator> rebuilt = Instantiate(archive);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(ArchiveOf(*rebuilt), archive);
    EXPECT_EQ(MoveMouseToCommandActuator::Instantiate(&archive), nullptr);

    archive.ReplaceString("class", "MoveMouseToCommandActuator");
    rebuilt = Instantiate(archive);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(ArchiveOf(*rebuilt), archive);
    EXPECT_EQ(MoveMouseByCommandActuator::Instantiate(&archive), nullptr);

    // Missing fields are 0; the base has no Instantiate.
    BMessage bare;
    bare.AddString("class", "MoveMouseToCommandActuator");
    rebuilt = Instantiate(bare);
    ASSERT_NE(rebuilt, nullptr);
    ActuatorRun run = Feed(*rebuilt, {KeyEvent(B_KEY_DOWN, 1)}, BMessage());
    EXPECT_EQ(run.appended, std::vector<BMessage>{Moved(BPoint(0, 0), 1, 2)});
    Words words{"*MoveMouse"};
    MoveMouseCommandActuator base(words.Count(), words.Argv());
    EXPECT_EQ(Instantiate(ArchiveOf(base)), nullptr);
}

TEST_F(MoveMouseCommandActuatorTest, APlaceThatIsNoNumberGoesToTheScreensTopLeftEdge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float xPixels, yPixels;
        BPoint where;
    } rows[] = {
        {nan, 5, BPoint(0, 5)},
        {5, nan, BPoint(5, 0)},
        {inf, -inf, BPoint(1023, 0)},
    };
    for (const auto& row : rows) {
        BMessage archive;
        archive.AddString("class", "MoveMouseToCommandActuator");
        archive.AddFloat("xPixels", row.xPixels);
        archive.AddFloat("yPixels", row.yPixels);
        std::unique_ptr<CommandActuator> actuator = Instantiate(archive);
        ASSERT_NE(actuator, nullptr);
        ActuatorRun run = Feed(*actuator, {KeyEvent(B_KEY_DOWN, 1)}, BMessage());
        EXPECT_EQ(run.appended, std::vector<BMessage>{Moved(row.where, 1, 2)});
    }
}

TEST_F(MoveMouseCommandActuatorTest, ARebuiltCommandBehavesAsTheOriginal) {
    Words to{"*MoveMouseTo", "33%+1.5", "-20%"};
    Words by{"*MoveMouse", "-7", "12.5%"};
    MoveMouseToCommandActuator absolute(to.Count(), to.Argv());
    MoveMouseByCommandActuator relative(by.Count(), by.Argv());
    const std::vector<BMessage> events = {KeyEvent(B_KEY_DOWN, 10), KeyEvent(B_KEY_DOWN, 20),
                                          KeyEvent(B_KEY_UP, 30),
                                          KeyEvent(B_UNMAPPED_KEY_DOWN, 40)};
    for (CommandActuator* original :
         std::initializer_list<CommandActuator*>{&absolute, &relative}) {
        SCOPED_TRACE(original->ClassName().String());
        std::unique_ptr<CommandActuator> rebuilt = Rebuilt(*original);
        ASSERT_NE(rebuilt, nullptr);
        ActuatorRun expected = Feed(*original, events, PointerAt(BPoint(600, 300)));
        EXPECT_EQ(expected.appended.size(), 3u);
        EXPECT_EQ(Feed(*rebuilt, events, PointerAt(BPoint(600, 300))), expected);
    }
}

} // namespace
