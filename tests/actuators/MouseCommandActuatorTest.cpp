#include "ActuatorHarness.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <gtest/gtest.h>

namespace {

class MouseCommandActuatorTest : public ::testing::Test {
protected:
    MouseCommandActuatorTest() { RegisterCommandActuators(); }
};

// The remembered pointer event the button events are copied from.
BMessage LastMouse() {
    BMessage mouse(B_MOUSE_MOVED);
    mouse.AddInt64("when", 500);
    mouse.AddPoint("where", BPoint(40.5f, 30));
    mouse.AddInt32("buttons", 0);
    mouse.AddInt32("modifiers", 0x104);
    mouse.AddInt32("clicks", 2);
    mouse.AddString("be:extra", "kept");
    return mouse;
}

// The button event that a press (down) or release made from LastMouse()
// at time when must be.
BMessage ButtonEvent(bool down, int32 buttons, int64 when) {
    BMessage event = LastMouse();
    event.what = down ? B_MOUSE_DOWN : B_MOUSE_UP;
    event.RemoveName("when");
    event.RemoveName("buttons");
    if (down)
        event.AddInt32("buttons", buttons);
    event.AddInt64("when", when);
    return event;
}

TEST_F(MouseCommandActuatorTest, ArgumentsNameButtonsOneToThree) {
    const struct {
        Words words;
        int32 mask;
    } rows[] = {
        {{"*MouseDown"}, B_PRIMARY_MOUSE_BUTTON},
        {{"*MouseDown", "2", "3"}, B_SECONDARY_MOUSE_BUTTON | B_TERTIARY_MOUSE_BUTTON},
        {{"*MouseDown", "3"}, B_TERTIARY_MOUSE_BUTTON},
        {{"*MouseDown", "1", "1"}, B_PRIMARY_MOUSE_BUTTON},
        {{"*MouseDown", "1", "2", "3"}, 7},
        {{"*MouseDown", "2nd"}, B_SECONDARY_MOUSE_BUTTON}, // leading digits count
        {{"*MouseDown", "4"}, 0},
        {{"*MouseDown", "left"}, 0},
        {{"*MouseDown", "0"}, 0},
        {{"*MouseDown", "4294967297"}, 0}, // beyond int32, not button 1
        {{"*MouseDown", "-1", "2"}, B_SECONDARY_MOUSE_BUTTON},
    };
    for (auto row : rows) {
        SCOPED_TRACE(row.words.Argv()[row.words.Count() - 1]);
        MouseDownCommandActuator actuator(row.words.Count(), row.words.Argv());
        EXPECT_EQ(actuator.GetWhichButtons(), row.mask);
    }
}

TEST_F(MouseCommandActuatorTest, EveryClassArchivesItsMaskUnderItsOwnName) {
    Words words{"*Mouse", "2", "3"};
    MouseDownCommandActuator down(words.Count(), words.Argv());
    MouseUpCommandActuator up(words.Count(), words.Argv());
    MouseButtonCommandActuator button(words.Count(), words.Argv());
    const struct {
        const CommandActuator* actuator;
        const char* className;
        instantiation_func instantiate;
    } rows[] = {
        {&down, "MouseDownCommandActuator", MouseDownCommandActuator::Instantiate},
        {&up, "MouseUpCommandActuator", MouseUpCommandActuator::Instantiate},
        {&button, "MouseButtonCommandActuator", MouseButtonCommandActuator::Instantiate},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.className);
        BMessage expected;
        expected.AddString("class", row.className);
        expected.AddInt32("buttons", 6);
        BMessage archive = ArchiveOf(*row.actuator);
        EXPECT_EQ(archive, expected);

        std::unique_ptr<CommandActuator> rebuilt = Instantiate(archive);
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_EQ(rebuilt->ClassName(), row.className);
        EXPECT_EQ(static_cast<MouseCommandActuator*>(rebuilt.get())->GetWhichButtons(), 6);
        for (const auto& other : rows) {
            if (other.actuator != row.actuator) {
                EXPECT_EQ(other.instantiate(&archive), nullptr) << other.className;
            }
        }
    }

    // The base has no Instantiate of its own; an archive without the mask
    // presses the primary button.
    MouseCommandActuator base(words.Count(), words.Argv());
    EXPECT_EQ(Instantiate(ArchiveOf(base)), nullptr);
    BMessage bare;
    bare.AddString("class", "MouseDownCommandActuator");
    std::unique_ptr<CommandActuator> fromBare = Instantiate(bare);
    ASSERT_NE(fromBare, nullptr);
    EXPECT_EQ(static_cast<MouseCommandActuator*>(fromBare.get())->GetWhichButtons(), 1);
}

TEST_F(MouseCommandActuatorTest, PressAndReleaseActOnKeyDownOnlyAndLetEveryEventPass) {
    Words words{"*Mouse", "2"};
    MouseDownCommandActuator down(words.Count(), words.Argv());
    MouseUpCommandActuator up(words.Count(), words.Argv());
    const std::vector<BMessage> events = {
        KeyEvent(B_KEY_DOWN, 1000), KeyEvent(B_UNMAPPED_KEY_DOWN, 2000), KeyEvent(B_KEY_UP, 3000),
        KeyEvent(B_UNMAPPED_KEY_UP, 4000)};
    const std::vector<filter_result> allPass(4, B_DISPATCH_MESSAGE);
    const std::vector<void*> noData(4, nullptr);

    ActuatorRun pressed = Feed(down, events, LastMouse());
    EXPECT_EQ(pressed.results, allPass);
    EXPECT_EQ(pressed.asyncData, noData);
    EXPECT_EQ(pressed.appended,
              (std::vector<BMessage>{ButtonEvent(true, 2, 1001), ButtonEvent(true, 2, 2001)}));
    EXPECT_EQ(pressed.lastMouseMsg, LastMouse());

    // The release goes with the press of the hotkey, not with its release.
    ActuatorRun released = Feed(up, events, LastMouse());
    EXPECT_EQ(released.results, allPass);
    EXPECT_EQ(released.appended,
              (std::vector<BMessage>{ButtonEvent(false, 2, 1001), ButtonEvent(false, 2, 2001)}));
    EXPECT_EQ(released.lastMouseMsg, LastMouse());
}

TEST_F(MouseCommandActuatorTest, AHeldButtonKeyPressesOnceAndReleasesOnce) {
    Words words{"*MouseButton"};
    MouseButtonCommandActuator button(words.Count(), words.Argv());
    BMessage repeat = KeyEvent(B_KEY_DOWN, 2000);
    repeat.AddInt32("be:key_repeat", 1);
    ActuatorRun run = Feed(
        button,
        {KeyEvent(B_KEY_DOWN, 1000), repeat, KeyEvent(B_KEY_DOWN, 3000), KeyEvent(B_KEY_UP, 4000)},
        LastMouse());
    EXPECT_EQ(run.results, (std::vector<filter_result>{B_DISPATCH_MESSAGE, B_SKIP_MESSAGE,
                                                       B_SKIP_MESSAGE, B_DISPATCH_MESSAGE}));
    EXPECT_EQ(run.appended,
              (std::vector<BMessage>{ButtonEvent(true, 1, 1001), ButtonEvent(false, 1, 4001)}));
    EXPECT_EQ(run.lastMouseMsg, LastMouse());

    // A release with no press before it changes nothing and is swallowed;
    // so is a second release.
    ActuatorRun releaseFirst =
        Feed(button,
             {KeyEvent(B_UNMAPPED_KEY_UP, 5000), KeyEvent(B_UNMAPPED_KEY_DOWN, 6000),
              KeyEvent(B_UNMAPPED_KEY_UP, 7000), KeyEvent(B_KEY_UP, 8000)},
             LastMouse());
    EXPECT_EQ(releaseFirst.results,
              (std::vector<filter_result>{B_SKIP_MESSAGE, B_DISPATCH_MESSAGE, B_DISPATCH_MESSAGE,
                                          B_SKIP_MESSAGE}));
    EXPECT_EQ(releaseFirst.appended,
              (std::vector<BMessage>{ButtonEvent(true, 1, 6001), ButtonEvent(false, 1, 7001)}));
}

TEST_F(MouseCommandActuatorTest, ARebuiltButtonKeyStartsReleased) {
    Words words{"*MouseButton", "3"};
    MouseButtonCommandActuator button(words.Count(), words.Argv());
    Feed(button, {KeyEvent(B_KEY_DOWN, 1000)}, LastMouse());
    // The pressed state is not archived: the copy presses again.
    std::unique_ptr<CommandActuator> rebuilt = Rebuilt(button);
    ASSERT_NE(rebuilt, nullptr);
    ActuatorRun run = Feed(*rebuilt, {KeyEvent(B_KEY_DOWN, 2000)}, LastMouse());
    EXPECT_EQ(run.appended, std::vector<BMessage>{ButtonEvent(true, 4, 2001)});
}

TEST_F(MouseCommandActuatorTest, ButtonEventsFollowTheEventBeforeThemInTime) {
    Words words{"*MouseDown"};
    MouseDownCommandActuator down(words.Count(), words.Argv());
    MouseUpCommandActuator up(words.Count(), words.Argv());
    BMessage lastMouse = LastMouse();
    void* asyncData = nullptr;

    // Press and release in one pass: each follows what is already listed.
    BMessage key = KeyEvent(B_KEY_DOWN, 1000);
    BList outEvents;
    BMessage* earlier = new BMessage(B_KEY_DOWN);
    earlier->AddInt64("when", 7000);
    outEvents.AddItem(earlier);
    down.KeyEvent(&key, &outEvents, &asyncData, &lastMouse);
    up.KeyEvent(&key, &outEvents, &asyncData, &lastMouse);
    ASSERT_EQ(outEvents.CountItems(), 3);
    std::vector<BMessage> listed;
    for (int32 i = 0; i < outEvents.CountItems(); i++) {
        std::unique_ptr<BMessage> event(static_cast<BMessage*>(outEvents.ItemAt(i)));
        listed.push_back(*event);
    }
    EXPECT_EQ(listed[1], ButtonEvent(true, 1, 7001));
    EXPECT_EQ(listed[2], ButtonEvent(false, 1, 7002));

    // A key event with no time keeps the time of the copied pointer event.
    BMessage untimed(B_KEY_DOWN);
    ActuatorRun run = Feed(down, {untimed}, LastMouse());
    BMessage expected = LastMouse();
    expected.what = B_MOUSE_DOWN;
    expected.RemoveName("buttons");
    expected.AddInt32("buttons", 1);
    EXPECT_EQ(run.appended, std::vector<BMessage>{expected});

    // Before any pointer event there is only the mask and the time.
    run = Feed(down, {KeyEvent(B_KEY_DOWN, 1000)}, BMessage());
    BMessage bare(B_MOUSE_DOWN);
    bare.AddInt32("buttons", 1);
    bare.AddInt64("when", 1001);
    EXPECT_EQ(run.appended, std::vector<BMessage>{bare});

    // The latest time there is cannot be followed; it is kept rather than
    // wrapped round to the earliest.
    run = Feed(up, {KeyEvent(B_KEY_DOWN, INT64_MAX)}, LastMouse());
    EXPECT_EQ(run.appended, std::vector<BMessage>{ButtonEvent(false, 1, INT64_MAX)});
}

TEST_F(MouseCommandActuatorTest, ARebuiltCommandBehavesAsTheOriginal) {
    Words words{"*Mouse", "1", "3"};
    MouseDownCommandActuator down(words.Count(), words.Argv());
    MouseUpCommandActuator up(words.Count(), words.Argv());
    MouseButtonCommandActuator button(words.Count(), words.Argv());
    BMessage repeat = KeyEvent(B_KEY_DOWN, 2000);
    const std::vector<BMessage> events = {KeyEvent(B_KEY_UP, 500), KeyEvent(B_KEY_DOWN, 1000),
                                          repeat, KeyEvent(B_KEY_UP, 3000)};
    for (CommandActuator* original : std::initializer_list<CommandActuator*>{&down, &up, &button}) {
        SCOPED_TRACE(original->ClassName().String());
        std::unique_ptr<CommandActuator> rebuilt = Rebuilt(*original);
        ASSERT_NE(rebuilt, nullptr);
        ActuatorRun expected = Feed(*original, events, LastMouse());
        EXPECT_FALSE(expected.appended.empty());
        EXPECT_EQ(Feed(*rebuilt, events, LastMouse()), expected);
    }
}

} // namespace
