// What a hotkey starts belongs to the user's session, and what goes wrong
// reaches the desktop: on the booted Debian, as the user in the input group.
#include "DesktopSession.h"

#include <string>

using DesktopLaunchTest = DesktopTest;

namespace {} // namespace

TEST_F(DesktopLaunchTest, AHotkeysProgramOutlivesARestartOfTheUnit) {
    const std::string record = "/tmp/velnor-survivor";
    AsUser("rm -f " + record);
    UserBindings bindings("F3 control = /bin/sh -c \"echo $$ > " + record + "; exec sleep 600\"\n");
    GuestRun last;
    ASSERT_TRUE(PressUntil({"ctrl", "f3"}, "test -s " + record, &last))
        << Describe(last) << InputServerJournal();
    const std::string pid = "$(cat " + record + ")";

    // Not in the unit's cgroup, but in a scope of its own in app.slice.
    GuestRun cgroup = AsUser("cat /proc/" + pid + "/cgroup");
    EXPECT_NE(cgroup.output.find("/app.slice/app-velnor-dash-"), std::string::npos)
        << Describe(cgroup);
    EXPECT_EQ(cgroup.output.find("velnor-input-server.service"), std::string::npos)
        << Describe(cgroup);

    GuestRun restarted = AsUser("systemctl --user restart velnor-input-server");
    EXPECT_EQ(restarted.status, 0) << Describe(restarted);
    GuestRun alive =
        AsUser("kill -0 " + pid + " && ! grep -q '^State:.*zombie' /proc/" + pid + "/status");
    EXPECT_EQ(alive.status, 0) << Describe(alive) << InputServerJournal();

    AsUser("kill " + pid + "; rm -f " + record);
    ASSERT_TRUE(WaitAsUser("systemctl --user is-active -q velnor-input-server", kWait, &last))
        << Describe(last) << InputServerJournal();
}

TEST_F(DesktopLaunchTest, AnAlertReachesTheNotificationServiceOnTheSessionBus) {
    UserBindings bindings("F4 control = velnor-not-installed --now\n");
    GuestRun last;
    // dunst, started by the bus on the first notification, shows it; what
    // it has closed is in its history.
    ASSERT_TRUE(PressUntil({"ctrl", "f4"},
                           "dunstctl close-all && dunstctl history | "
                           "grep -qF 'Velnor Launcher Error'",
                           &last))
        << Describe(last) << InputServerJournal();
    GuestRun history = AsUser("dunstctl history");
    EXPECT_NE(history.output.find("Can't launch velnor-not-installed, no such file exists.  Please "
                                  "check your Velnor settings."),
              std::string::npos)
        << Describe(history);
}
