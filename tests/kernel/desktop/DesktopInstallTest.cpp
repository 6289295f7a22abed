// The build installed as docs/desktop-setup.md says, on a booted Debian:
// the udev rule, the user unit, and what reaches an X application.
#include "DesktopSession.h"

using DesktopInstallTest = DesktopTest;

TEST_F(DesktopInstallTest, TheUdevRuleGivesUinputToTheInputGroup) {
    GuestRun node = AsRoot("stat -c '%G %a %F' /dev/uinput");
    EXPECT_EQ(node.output, "input 660 character special file\n") << Describe(node);
    // And so the user, a member of that group, may make virtual devices.
    GuestRun writable = AsUser("test -w /dev/uinput && id -nG");
    EXPECT_EQ(writable.status, 0) << Describe(writable);
    EXPECT_NE((" " + writable.output).find(" input"), std::string::npos) << Describe(writable);
}

TEST_F(DesktopInstallTest, TheUserUnitRunsTheInputServerOnTheKeyboard) {
    GuestRun last;
    ASSERT_TRUE(WaitAsUser("systemctl --user is-active -q velnor-input-server", kWait, &last))
        << AsUser("systemctl --user status velnor-input-server").output << InputServerJournal();
    // Its process is the user's, and it holds the emulated keyboard open.
    GuestRun owner = AsUser("pid=$(systemctl --user show -p MainPID --value velnor-input-server) "
                            "&& stat -c %U /proc/$pid");
    EXPECT_EQ(owner.output, "velnor\n") << Describe(owner);
    ASSERT_TRUE(WaitAsUser("pid=$(systemctl --user show -p MainPID --value velnor-input-server); "
                           "for event in /sys/class/input/event*; do "
                           "  grep -qx 'AT Translated Set 2 keyboard' $event/device/name && "
                           "  keyboard=/dev/input/${event##*/}; done; "
                           "ls -l /proc/$pid/fd | grep -q \" $keyboard\\$\"",
                           kWait, &last))
        << Describe(last) << InputServerJournal();
}

TEST_F(DesktopInstallTest, ABindingTypesIntoTheFocusedXApplication) {
    UserBindings bindings("F1 control = *InsertString Hi\n");
    TextWindow window;
    GuestRun last;
    ASSERT_TRUE(PressUntil({"ctrl", "f1"}, "test -s " + window.TextFile(), &last))
        << Describe(last) << InputServerJournal();
    std::string text = window.WaitForText(2);
    EXPECT_EQ(text, "Hi") << InputServerJournal();
    // Plain typing still arrives as itself, through the input server's
    // virtual device.
    Keyboard().PressChord({"shift", "a"});
    Keyboard().PressChord({"b"});
    EXPECT_EQ(window.WaitForText(4), "HiAb");
}
