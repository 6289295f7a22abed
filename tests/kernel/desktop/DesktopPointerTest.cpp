// The pointer on a real X desktop with the devices taken: the emulated PS/2
// mouse's motion keeps Xorg's acceleration, also right after a restart of
// the unit, a move command lands where it says on the whole desktop, and
// the unit found the screen by itself.
#include "DesktopSession.h"

#include <cstdio>
#include <utility>

using DesktopPointerTest = DesktopTest;

namespace {

// The pointer's place as X has it, or (-1, -1).
std::pair<int, int> PointerPlace() {
    GuestRun run = DesktopTest::AsUser("xdotool getmouselocation");
    int x = -1;
    int y = -1;
    if (std::sscanf(run.output.c_str(), "x:%d y:%d", &x, &y) != 2)
        return {-1, -1};
    return {x, y};
}

// The unit runs the input server with the machine's PS/2 mouse taken.
void WaitForTheMouseTaken() {
    GuestRun last;
    ASSERT_TRUE(DesktopTest::WaitAsUser(
        "pid=$(systemctl --user show -p MainPID --value velnor-input-server); "
        "for event in /sys/class/input/event*; do "
        "  grep -q 'PS/2' $event/device/name && mouse=/dev/input/${event##*/}; done; "
        "test -n \"$mouse\" && ls -l /proc/$pid/fd | grep -q \" $mouse\\$\"",
        DesktopTest::kWait, &last))
        << Describe(last) << DesktopTest::InputServerJournal();
}

// libinput's acceleration profiles, as its property on the virtual device
// names them.
const char kFlat[] = "0 1";
const char kAdaptive[] = "1 0";

// The command that sets PROFILE on the virtual device (the new one of a
// restarted server starts adaptive).
std::string SetProfile(const char* profile) {
    return std::string("xinput set-prop 'pointer:Velnor virtual input' "
                       "'libinput Accel Profile Enabled' ") +
           profile;
}

// Sets PROFILE on the virtual device, has xdotool put X's pointer at (500,
// 500) and moves the emulated PS/2 mouse twice by (10, 5): where X then has
// the pointer, or (-1, -1) with a failure.
std::pair<int, int> TwoMovesFrom500(const char* profile) {
    GuestRun set = DesktopTest::AsUser(SetProfile(profile) + " && xdotool mousemove 500 500");
    EXPECT_EQ(set.status, 0) << Describe(set);
    if (PointerPlace() != std::make_pair(500, 500)) {
        ADD_FAILURE() << "xdotool did not put the pointer at (500, 500)";
        return {-1, -1};
    }
    for (int move = 0; move < 2; ++move)
        DesktopTest::Keyboard().Execute(
            "input-send-event", {{"events",
                                  {{{"type", "rel"}, {"data", {{"axis", "x"}, {"value", 10}}}},
                                   {{"type", "rel"}, {"data", {{"axis", "y"}, {"value", 5}}}}}}});
    // Both moves have landed once the place holds still.
    GuestRun last;
    if (!DesktopTest::WaitAsUser("a=$(xdotool getmouselocation); sleep 0.3; "
                                 "test \"$a\" = \"$(xdotool getmouselocation)\" && "
                                 "test \"${a#x:500 y:500 }\" = \"$a\"",
                                 DesktopTest::kWait, &last)) {
        ADD_FAILURE() << "the pointer did not move: " << Describe(last)
                      << DesktopTest::InputServerJournal();
        return {-1, -1};
    }
    return PointerPlace();
}

} // namespace

TEST_F(DesktopPointerTest, TheScreenIsTheXServersRootWindow) {
    GuestRun last;
    EXPECT_TRUE(WaitAsUser("journalctl --user -b -u velnor-input-server | grep -q 'the screen is "
                           "1920x1080, as the X11 root window says'",
                           kWait, &last))
        << InputServerJournal();
}

// Exactly with libinput's flat profile, and accelerated with its usual,
// adaptive one. Absolute, as the moves once were, they would put the
// pointer at (19, 9) of the input server's own.
TEST_F(DesktopPointerTest, RelativeMotionKeepsTheDesktopsAcceleration) {
    WaitForTheMouseTaken();
    {
        SCOPED_TRACE("flat");
        EXPECT_EQ(TwoMovesFrom500(kFlat), std::make_pair(520, 510)) << InputServerJournal();
    }
    SCOPED_TRACE("adaptive");
    std::pair<int, int> place = TwoMovesFrom500(kAdaptive);
    // Accelerated as the desktop does, in the same direction.
    EXPECT_GT(place.first, 500);
    EXPECT_GT(place.second, 500);
    EXPECT_GE(place.first - 500, place.second - 500);
    EXPECT_LE(place.first, 560);
    EXPECT_LE(place.second, 530);
}

// X keeps its pointer's place in the scale of the device that moved it
// last. The absolute pointer did, and went with the restart; the place of
// xdotool's warp was then kept in its scale, and the mouse's first motion
// started from there, the far corner, until the new server's absolute
// pointer gave X the place again.
TEST_F(DesktopPointerTest, AMotionAfterARestartStartsWhereXHasThePointer) {
    {
        UserBindings bindings("F3 control = *MoveMouseTo 50% 50%\n");
        ASSERT_EQ(AsUser("xdotool mousemove 10 10").status, 0);
        GuestRun last;
        ASSERT_TRUE(
            PressUntil({"ctrl", "f3"}, "xdotool getmouselocation | grep -q 'x:960 y:540 '", &last))
            << Describe(last) << InputServerJournal();
    }
    GuestRun restarted = AsUser("systemctl --user restart velnor-input-server");
    ASSERT_EQ(restarted.status, 0) << Describe(restarted);
    WaitUntilSettled();
    if (HasFatalFailure())
        return;
    WaitForTheMouseTaken();
    EXPECT_EQ(TwoMovesFrom500(kFlat), std::make_pair(520, 510)) << InputServerJournal();
    AsUser(SetProfile(kAdaptive));
}

TEST_F(DesktopPointerTest, MoveMouseToLandsAtTheMiddleOfTheDesktop) {
    UserBindings bindings("F3 control = *MoveMouseTo 50% 50%\n");
    ASSERT_EQ(AsUser("xdotool mousemove 10 10").status, 0);
    GuestRun last;
    ASSERT_TRUE(
        PressUntil({"ctrl", "f3"}, "xdotool getmouselocation | grep -qv 'x:10 y:10 '", &last))
        << Describe(last) << InputServerJournal();
    std::pair<int, int> place = PointerPlace();
    // 50% of 0-1919 and 0-1079, to the nearest pixel, and to the pixel.
    EXPECT_EQ(place.first, 960) << InputServerJournal();
    EXPECT_EQ(place.second, 540) << InputServerJournal();
}

// A relative move command starts from where X has the pointer, whoever put
// it there: here xdotool, which the input server never sees.
TEST_F(DesktopPointerTest, MoveMouseStartsFromWhereTheDesktopHasThePointer) {
    UserBindings bindings("F4 control = *MoveMouse 100 0\n");
    auto moveFrom300 = [](Duration wait) {
        EXPECT_EQ(AsUser("xdotool mousemove 300 300").status, 0);
        Keyboard().PressChord({"ctrl", "f4"});
        WaitAsUser("xdotool getmouselocation | grep -qv 'x:300 y:300 '", wait);
        return PointerPlace();
    };
    // The add-on reads the new bindings a moment after they are written.
    std::pair<int, int> place;
    for (int attempt = 0; attempt < 10 && place.first < 390; attempt++)
        place = moveFrom300(std::chrono::seconds(2));
    // To the pixel; and again from (300, 300), not from where the command
    // itself left it.
    for (int time = 0; time < 2; time++) {
        SCOPED_TRACE(time);
        if (time > 0)
            place = moveFrom300(kWait);
        EXPECT_EQ(place.first, 400) << InputServerJournal();
        EXPECT_EQ(place.second, 300) << InputServerJournal();
    }
}
