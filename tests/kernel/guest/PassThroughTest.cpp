// With the devices taken, the desktop loses nothing they had: every key,
// button, wheel and switch of a keyboard, a mouse, a power button and a lid
// switch reaches it through the virtual device; relative motion stays
// relative; a binding on a media key runs and swallows it; the LEDs of the
// taken keyboards follow the desktop's; a held key repeats at the
// desktop's rate, once over.
#include "../../input_server/ChildProcess.h"
#include "GrabbingServer.h"
#include "HostLink.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/ioctl.h>
#include <unistd.h>

using Kind = TestDevice::Kind;

namespace {

double Milliseconds(const timeval& from, const timeval& to) {
    return static_cast<double>(to.tv_sec - from.tv_sec) * 1000.0 +
           static_cast<double>(to.tv_usec - from.tv_usec) / 1000.0;
}

} // namespace

// Made before the server starts, so that its virtual device declares what
// they have.
TEST(KernelPassThrough, EverythingOfTheTakenDevicesReachesTheDesktop) {
    TestDevice keyboard(Kind::Keyboard);
    TestDevice mouse(Kind::Mouse);
    TestDevice power(Kind::PowerButton);
    TestDevice lid(Kind::LidSwitch);
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    for (const TestDevice* device : {&keyboard, &mouse, &power, &lid})
        EXPECT_TRUE(server.Process().WaitForErrors("reading the input device " + device->Node()))
            << device->Name() << ": " << server.Process().Errors();
    Evdev::Reader keyboardReader(keyboard.Node());
    Evdev::Reader mouseReader(mouse.Node());

    // Each device's records in turn: the server reads devices that are
    // ready at once in no particular order.
    auto tap = [](TestDevice& device, uint16_t code) {
        device.Key(code, 1);
        device.Key(code, 0);
    };
    const struct {
        std::function<void()> send;
        std::vector<std::string> reports;
    } steps[] = {
        {[&] { tap(keyboard, KEY_VOLUMEUP); }, {"EV_KEY KEY_VOLUMEUP 1", "EV_KEY KEY_VOLUMEUP 0"}},
        {[&] { tap(keyboard, KEY_102ND); }, {"EV_KEY KEY_102ND 1", "EV_KEY KEY_102ND 0"}},
        {[&] { tap(keyboard, KEY_F13); }, {"EV_KEY KEY_F13 1", "EV_KEY KEY_F13 0"}},
        {[&] { tap(mouse, BTN_SIDE); }, {"EV_KEY BTN_SIDE 1", "EV_KEY BTN_SIDE 0"}},
        {[&] { tap(mouse, BTN_EXTRA); }, {"EV_KEY BTN_EXTRA 1", "EV_KEY BTN_EXTRA 0"}},
        {[&] {
             mouse.Emit(EV_REL, REL_HWHEEL, -1);
             mouse.Emit(EV_REL, REL_HWHEEL_HI_RES, -120);
             mouse.Report();
         },
         {"EV_REL REL_HWHEEL -1, EV_REL REL_HWHEEL_HI_RES -120"}},
        // A turn of the plain wheel alone, as a mouse without the fine one
        // sends it, gets the fine steps that the desktop reads instead.
        {[&] {
             mouse.Emit(EV_REL, REL_WHEEL, 2);
             mouse.Report();
         },
         {"EV_REL REL_WHEEL 2, EV_REL REL_WHEEL_HI_RES 240"}},
        // Relative motion, exactly as sent.
        {[&] {
             for (auto [dx, dy] : {std::pair(10, 5), std::pair(-3, 7)}) {
                 mouse.Emit(EV_REL, REL_X, dx);
                 mouse.Emit(EV_REL, REL_Y, dy);
                 mouse.Report();
             }
         },
         {"EV_REL REL_X 10, EV_REL REL_Y 5", "EV_REL REL_X -3, EV_REL REL_Y 7"}},
        {[&] { tap(power, KEY_POWER); }, {"EV_KEY KEY_POWER 1", "EV_KEY KEY_POWER 0"}},
        {[&] {
             lid.Emit(EV_SW, SW_LID, 1);
             lid.Report();
         },
         {"EV_SW SW_LID 1"}},
    };
    for (const auto& step : steps) {
        server.Virtual().Clear();
        step.send();
        ASSERT_TRUE(server.Virtual().ReadUntilReport(step.reports.back()))
            << step.reports.back() << ": " << server.Process().Errors();
        EXPECT_EQ(server.Virtual().Reports(), step.reports);
    }
    EXPECT_EQ(server.Process().Errors().find("skipped"), std::string::npos)
        << server.Process().Errors();
    // Taken: a reader of their own gets nothing of it.
    keyboardReader.ReadPending();
    mouseReader.ReadPending();
    EXPECT_TRUE(keyboardReader.Records().empty());
    EXPECT_TRUE(mouseReader.Records().empty());
    server.Stop();
}

TEST(KernelPassThrough, ABindingOnVolumeUpRunsAndSwallowsTheKey) {
    char home[] = "/tmp/velnor-home-XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", home, 1);
    ChildProcess settings({VELNOR_SETTINGS, "add", "VolumeUp always = *Beep"});
    ASSERT_EQ(settings.Finish(), 0) << settings.Errors();
    TestDevice keyboard(Kind::Keyboard);
    GrabbingServer server({"--filter", VELNOR_CATCHER, "--json"});
    ASSERT_TRUE(server.WaitUntilTaken());
    for (uint16_t key : {KEY_VOLUMEUP, KEY_VOLUMEDOWN}) {
        keyboard.Key(key, 1);
        keyboard.Key(key, 0);
    }
    ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_VOLUMEDOWN 0"))
        << server.Process().Errors();
    EXPECT_EQ(server.Virtual().Reports(),
              (std::vector<std::string>{"EV_KEY KEY_VOLUMEDOWN 1", "EV_KEY KEY_VOLUMEDOWN 0"}));
    EXPECT_TRUE(server.Process().WaitForOutput("\"BEEP\"")) << server.Process().Output();
    server.Stop();
    std::filesystem::remove_all(home);
}

// Caps lock pressed on the machine's keyboard reaches the console through
// the virtual device; the console lights caps lock on the keyboards it
// has, the virtual one among them, and the server lights it on those it
// took, which the console cannot reach.
TEST(KernelPassThrough, TheLedsOfTheTakenKeyboardsFollowTheDesktops) {
    TestDevice keyboard(Kind::Keyboard);
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    std::string machine = Evdev::NodeNamed(kMachineKeyboard);
    ASSERT_FALSE(Evdev::LedLit(keyboard.Node(), LED_CAPSL));
    for (bool lit : {true, false}) {
        HostLink::Key("caps_lock", true);
        HostLink::Key("caps_lock", false);
        ASSERT_TRUE(Evdev::LedBecomes(server.Virtual().Path(), LED_CAPSL, lit))
            << "the console did not set caps lock on the virtual device";
        EXPECT_TRUE(Evdev::LedBecomes(keyboard.Node(), LED_CAPSL, lit))
            << server.Process().Errors();
        EXPECT_TRUE(Evdev::LedBecomes(machine, LED_CAPSL, lit)) << server.Process().Errors();
    }
    server.Stop();
}

// The desktop's rate is the virtual device's (here set as a console's
// kbdrate would); the taken keyboard repeats at its own, faster rate, and
// none of those repeats may reach the desktop beside the desktop's own.
TEST(KernelPassThrough, AHeldKeyRepeatsAtTheDesktopsRateOnce) {
    TestDevice keyboard(Kind::Keyboard);
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    constexpr unsigned kDelay = 300;
    constexpr unsigned kPeriod = 100;
    unsigned int rate[2] = {kDelay, kPeriod};
    ASSERT_EQ(ioctl(server.Virtual().Fd(), EVIOCSREP, rate), 0) << std::strerror(errno);
    keyboard.Key(KEY_A, 1);
    usleep(1000 * 1000);
    keyboard.Key(KEY_A, 0);
    ASSERT_TRUE(server.Virtual().ReadUntilReport("EV_KEY KEY_A 0")) << server.Process().Errors();
    const input_event* press = nullptr;
    const input_event* release = nullptr;
    std::vector<const input_event*> repeats;
    for (const input_event& record : server.Virtual().Records()) {
        if (record.type != EV_KEY || record.code != KEY_A)
            continue;
        if (record.value == 1)
            press = &record;
        else if (record.value == 2)
            repeats.push_back(&record);
        else
            release = &record;
    }
    ASSERT_NE(press, nullptr);
    ASSERT_NE(release, nullptr);
    // The emulated machine's timers may fire late, never early: at most one
    // repeat for each period of the hold after the delay, each at least a
    // period after the one before.
    double held = Milliseconds(press->time, release->time);
    EXPECT_GE(repeats.size(), 1u);
    EXPECT_LE(static_cast<double>(repeats.size()), (held - kDelay) / kPeriod + 1);
    const timeval* last = &press->time;
    for (const input_event* repeat : repeats) {
        EXPECT_GE(Milliseconds(*last, repeat->time),
                  (last == &press->time ? kDelay : kPeriod) * 0.9)
            << ::testing::PrintToString(server.Virtual().Reports());
        last = &repeat->time;
    }
    server.Stop();
}
