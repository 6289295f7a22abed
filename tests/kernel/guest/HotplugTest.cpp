// Devices plugged in while input_server --grab --devices runs: keyboards
// and mice are taken as they come, touchpads stay with the desktop and
// keep working for every reader of them.
#include "GrabbingServer.h"
#include "HostLink.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

using Kind = TestDevice::Kind;

TEST(KernelHotplug, KeyboardsAndMicePluggedInLaterAreTaken) {
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    const struct {
        Kind kind;
        uint16_t key;
        const char* delivered;
    } devices[] = {{Kind::Keyboard, KEY_Q, "EV_KEY KEY_Q 1"},
                   {Kind::Mouse, BTN_RIGHT, "EV_KEY BTN_RIGHT 1"}};
    for (const auto& plugged : devices) {
        SCOPED_TRACE(TestDevice::NameOf(plugged.kind));
        TestDevice device(plugged.kind);
        Evdev::Reader desktop(device.Node());
        ASSERT_TRUE(server.Process().WaitForErrors("reading the input device " + device.Node()))
            << server.Process().Errors();
        // Taken a moment after it is opened: a press before that is
        // dropped, so press until one comes through.
        bool through = false;
        for (int tries = 0; tries < 20 && !through; ++tries) {
            device.Key(plugged.key, 1);
            device.Key(plugged.key, 0);
            through = server.Virtual().ReadUntilReport(
                plugged.delivered, Evdev::Clock::now() + std::chrono::milliseconds(500));
        }
        ASSERT_TRUE(through) << server.Process().Errors();
        // What the tries before the grab left queued for the desktop's
        // reader is no part of what it gets after.
        desktop.ReadPending();
        desktop.Clear();
        server.Virtual().Clear();
        device.Key(plugged.key, 1);
        device.Key(plugged.key, 0);
        ASSERT_TRUE(server.Virtual().ReadUntilReport(plugged.delivered));
        desktop.ReadPending();
        EXPECT_TRUE(desktop.Records().empty()) << ::testing::PrintToString(desktop.Reports());
    }
    server.Stop();
}

TEST(KernelHotplug, AUsbKeyboardPluggedInFromTheHostIsTakenAndLetGo) {
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    HostLink::Plug("usb-kbd", "keyboard1");
    std::string node = Evdev::NodeNamed("QEMU QEMU USB Keyboard");
    if (node.empty())
        HostLink::Unplug("keyboard1");
    ASSERT_FALSE(node.empty()) << "the USB keyboard got no event node";
    // Said once it is taken.
    EXPECT_TRUE(server.Process().WaitForErrors("reading the input device " + node))
        << server.Process().Errors();
    EXPECT_FALSE(Evdev::Reader(node).Grab()) << "the USB keyboard was not taken";
    HostLink::Unplug("keyboard1");
    EXPECT_TRUE(server.Process().WaitForErrors("the input device " + node + " is gone"))
        << server.Process().Errors();
    server.Stop();
}

// A touchpad keeps its meaning only as a device of its own, and a speaker
// has nothing to take. Power buttons and lid switches are taken and pass
// (KernelPassThrough); the virtual device is made once, so what a lid
// switch plugged in later adds to it is said.
TEST(KernelHotplug, TouchpadsAndSpeakersStayWithTheDesktopAndWhatALidSwitchAddsIsSaid) {
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    const struct {
        Kind kind;
        const char* before;
        const char* after;
        bool left;
        // It has BTN_LEFT, which the desktop then reads from it.
        bool clicks;
    } devices[] = {
        {Kind::Touchpad, "left ",
         " to the desktop: it points or is touched at absolute places (a touchpad, tablet, "
         "touchscreen or joystick), which the virtual device could not stand in for",
         true, true},
        {Kind::Speaker, "left ",
         " to the desktop: it has no keys, buttons, motion or switches to take", true, false},
        {Kind::LidSwitch, "input_server: ",
         " has what the virtual device was made without (switches 0); that does not reach the "
         "desktop until the input server starts again",
         false, false},
    };
    for (const auto& plugged : devices) {
        SCOPED_TRACE(TestDevice::NameOf(plugged.kind));
        TestDevice device(plugged.kind);
        ASSERT_TRUE(server.Process().WaitForErrors(plugged.before + device.Node() + plugged.after))
            << server.Process().Errors();
        if (!plugged.left)
            continue;
        Evdev::Reader desktop(device.Node());
        Evdev::Reader other(device.Node());
        // Nobody holds it: the desktop could take it for itself.
        EXPECT_TRUE(desktop.Grab()) << "the device was taken after all";
        desktop.Ungrab();
        if (!plugged.clicks)
            continue;
        device.Emit(EV_KEY, BTN_LEFT, 1);
        device.Report();
        EXPECT_TRUE(desktop.ReadUntilReport("EV_KEY BTN_LEFT 1"));
        EXPECT_TRUE(other.ReadUntilReport("EV_KEY BTN_LEFT 1"));
    }
    server.Stop();
}
