// Keys that stand for others on a real kernel: Caps Lock held as control
// through a taken keyboard reaches the desktop as control and nothing else,
// its release releases control, and a server ended while Caps Lock is held
// ends in order. (What the virtual device writes as it ends cannot be read
// here: evdev gives a reader nothing more of a device once it is gone, even
// what it had queued. VelnorCatcherGrabTest reads those releases from the
// file that stands in for uinput.)
#include "../../input_server/ChildProcess.h"
#include "GrabbingServer.h"
#include "HostLink.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

TEST(KernelRemap, CapsLockHeldAsControlLeavesNothingDownWhenTheServerEnds) {
    const std::string home = "/tmp/remap-home";
    std::filesystem::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::ofstream(home + "/caps.bindings") << "\"Caps Lock\" always = *Key LeftControl\n";
    ChildProcess apply({VELNOR_SETTINGS, "apply", home + "/caps.bindings"});
    ASSERT_EQ(apply.Finish(), 0) << apply.Errors();

    // The add-on beside input_server, with the bindings just applied.
    GrabbingServer server(std::vector<std::string>{});
    ASSERT_TRUE(server.WaitUntilTaken());
    HostLink::Key("caps_lock", true);
    HostLink::Key("a", true);
    HostLink::Key("a", false);
    ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_A 0"));
    EXPECT_EQ(
        server.Virtual().Reports(),
        (std::vector<std::string>{"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_A 1", "EV_KEY KEY_A 0"}));

    HostLink::Key("caps_lock", false);
    ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_LEFTCTRL 0"));
    EXPECT_EQ(server.Virtual().Reports(),
              (std::vector<std::string>{"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_A 1", "EV_KEY KEY_A 0",
                                        "EV_KEY KEY_LEFTCTRL 0"}));

    server.Virtual().Clear();
    HostLink::Key("caps_lock", true);
    ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_LEFTCTRL 1"));
    server.Process().Signal(SIGTERM);
    EXPECT_EQ(server.Process().Finish(), 0) << server.Process().Errors();
    HostLink::Key("caps_lock", false);
}
