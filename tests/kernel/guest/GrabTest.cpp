// The grab on a real kernel: the machine's keyboard is input_server's alone
// while it runs, and the desktop's again however it ends; the key that
// started it comes up for the desktop and never reaches it twice.
#include "GrabbingServer.h"
#include "HostLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

namespace {

// The reports of the machine's keyboard about one key, its auto-repeats
// left out.
std::vector<std::string> PressesOf(const std::vector<std::string>& reports,
                                   const std::string& key) {
    std::vector<std::string> presses;
    for (const std::string& report : reports)
        if (report.find(key + " ") != std::string::npos &&
            report.find(key + " 2") == std::string::npos)
            presses.push_back(report);
    return presses;
}

void ExpectInOrderSince(const std::vector<input_event>& records, const timeval& since) {
    timeval last = since;
    for (const input_event& record : records) {
        EXPECT_FALSE(Evdev::Before(record.time, last)) << Evdev::Describe(record);
        last = record.time;
    }
    EXPECT_FALSE(Evdev::Before(Evdev::Now(), last));
}

} // namespace

TEST(KernelGrab, TheKeyboardIsTheServersAloneUntilItEndsHoweverItEnds) {
    const struct {
        const char* name;
        int signal;
        int status;
    } ends[] = {
        {"SIGTERM", SIGTERM, 0}, {"SIGINT", SIGINT, 0}, {"SIGKILL", SIGKILL, 128 + SIGKILL}};
    std::string keyboard = Evdev::NodeNamed(kMachineKeyboard);
    ASSERT_FALSE(keyboard.empty());
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        Evdev::Reader desktop(keyboard);
        GrabbingServer server;
        ASSERT_TRUE(server.WaitUntilTaken());

        Evdev::Reader other(keyboard);
        EXPECT_FALSE(other.Grab()) << "a second grab of a taken keyboard succeeded";
        // The taps made until the grab are queued for the desktop's reader
        // too; they are no part of what it gets after.
        desktop.ReadPending();
        desktop.Clear();
        timeval before = Evdev::Now();
        HostLink::Key("a", true);
        HostLink::Key("a", false);
        ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_A 0"));
        EXPECT_EQ(server.Virtual().Reports(),
                  (std::vector<std::string>{"EV_KEY KEY_A 1", "EV_KEY KEY_A 0"}));
        ExpectInOrderSince(server.Virtual().Records(), before);
        // The kernel gave the key to every reader of the keyboard before the
        // server could pass it on: whatever the others got is there.
        desktop.ReadPending();
        other.ReadPending();
        EXPECT_TRUE(desktop.Records().empty()) << ::testing::PrintToString(desktop.Reports());
        EXPECT_TRUE(other.Records().empty()) << ::testing::PrintToString(other.Reports());

        server.Process().Signal(end.signal);
        EXPECT_EQ(server.Process().Finish(), end.status) << server.Process().Errors();
        HostLink::Key("b", true);
        HostLink::Key("b", false);
        EXPECT_TRUE(desktop.ReadUntilReport("EV_KEY KEY_B 0"))
            << "the keyboard did not come back to the desktop";
        EXPECT_EQ(PressesOf(desktop.Reports(), "KEY_B"),
                  (std::vector<std::string>{"EV_KEY KEY_B 1", "EV_KEY KEY_B 0"}));
    }
}

TEST(KernelGrab, TheEnterThatStartedTheServerComesUpForTheDesktopOnce) {
    std::string keyboard = Evdev::NodeNamed(kMachineKeyboard);
    ASSERT_FALSE(keyboard.empty());
    Evdev::Reader desktop(keyboard);
    HostLink::Key("ret", true);
    ASSERT_TRUE(desktop.ReadUntilReport("EV_KEY KEY_ENTER 1"));

    GrabbingServer server;
    // It waits for the keyboard's keys to come up before it takes it, and
    // says so; the Enter comes up only then.
    EXPECT_TRUE(server.Process().WaitForErrors("waiting for the keys held on " + keyboard +
                                               " to be released"))
        << server.Process().Errors();
    HostLink::Key("ret", false);
    ASSERT_TRUE(server.WaitUntilTaken());
    EXPECT_TRUE(desktop.ReadUntilReport("EV_KEY KEY_ENTER 0"))
        << "the Enter stayed down for the desktop";
    EXPECT_EQ(PressesOf(desktop.Reports(), "KEY_ENTER"),
              (std::vector<std::string>{"EV_KEY KEY_ENTER 1", "EV_KEY KEY_ENTER 0"}));
    EXPECT_TRUE(PressesOf(server.ReportsUntilTaken(), "KEY_ENTER").empty())
        << "the desktop got the Enter a second time: "
        << ::testing::PrintToString(server.ReportsUntilTaken());

    // Nor after, from the server's view of the keyboard.
    HostLink::Key("a", true);
    HostLink::Key("a", false);
    ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_A 0"));
    EXPECT_EQ(server.Virtual().Reports(),
              (std::vector<std::string>{"EV_KEY KEY_A 1", "EV_KEY KEY_A 0"}));
    server.Stop();
}
