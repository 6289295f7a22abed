// What the desktop receives from the virtual device on a real kernel: it
// declares exactly what it delivers, and a typing binding reaches it record
// for record, modifiers included, at the kernel's times, whatever the
// console has caps lock at.
#include "GrabbingServer.h"
#include "HostLink.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

using Code = std::pair<uint16_t, uint16_t>; // type, code

// Whether bit code is set in an evdev bit array.
bool HasBit(const std::vector<unsigned char>& bits, unsigned code) {
    return code / 8 < bits.size() && ((bits[code / 8] >> (code % 8)) & 1) != 0;
}

std::vector<unsigned char> Bits(int fd, unsigned type, unsigned count) {
    std::vector<unsigned char> bits(count / 8 + 1);
    if (ioctl(fd, EVIOCGBIT(type, bits.size()), bits.data()) < 0)
        ADD_FAILURE() << "EVIOCGBIT " << type;
    return bits;
}

// The codes of the kinds of event that carry input that a device
// declares. EV_LED, EV_REP, EV_SND and EV_FF are the desktop's to set on a
// device (a reader sees the LEDs it sets), not what it delivers.
std::set<Code> Declared(const std::string& node) {
    const struct {
        uint16_t type;
        unsigned count;
    } kinds[] = {{EV_KEY, KEY_CNT},
                 {EV_REL, REL_CNT},
                 {EV_ABS, ABS_CNT},
                 {EV_SW, SW_CNT},
                 {EV_MSC, MSC_CNT}};
    int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0) << node;
    std::set<Code> declared;
    std::vector<unsigned char> types = Bits(fd, 0, EV_CNT);
    for (const auto& kind : kinds) {
        if (!HasBit(types, kind.type))
            continue;
        std::vector<unsigned char> codes = Bits(fd, kind.type, kind.count);
        for (unsigned code = 0; code < kind.count; ++code)
            if (HasBit(codes, code))
                declared.insert({kind.type, static_cast<uint16_t>(code)});
    }
    close(fd);
    return declared;
}

std::string Names(const std::set<Code>& codes) {
    std::string names;
    for (const Code& code : codes) {
        input_event record = {};
        record.type = code.first;
        record.code = code.second;
        std::string name = Evdev::Describe(record);
        names += name.substr(0, name.rfind(' ')) + " ";
    }
    return names;
}

std::string Joined(const std::vector<std::string>& reports) {
    std::string joined;
    for (const std::string& report : reports)
        joined += report + "; ";
    return joined;
}

// A key of the machine's keyboard held past its repeat delay would repeat,
// and with it a binding: for the case's length it repeats only after a
// minute.
class SlowRepeat {
public:
    explicit SlowRepeat(const std::string& node) : fFd(open(node.c_str(), O_RDONLY | O_CLOEXEC)) {
        ioctl(fFd, EVIOCGREP, fKept);
        unsigned int slow[2] = {60000, fKept[1]};
        EXPECT_EQ(ioctl(fFd, EVIOCSREP, slow), 0);
    }
    ~SlowRepeat() {
        ioctl(fFd, EVIOCSREP, fKept);
        close(fFd);
    }

private:
    int fFd;
    unsigned int fKept[2] = {250, 33};
};

// A settings file of its own for the hotkey add-on, in a fresh
// XDG_CONFIG_HOME.
class Bindings {
public:
    explicit Bindings(const std::string& binding) {
        char folder[] = "/tmp/velnor-config.XXXXXX";
        fFolder = mkdtemp(folder);
        setenv("XDG_CONFIG_HOME", fFolder.c_str(), 1);
        ChildProcess settings({VELNOR_SETTINGS, "add", binding});
        EXPECT_EQ(settings.Finish(), 0) << settings.Errors();
    }
    ~Bindings() {
        unsetenv("XDG_CONFIG_HOME");
        std::remove((fFolder + "/velnor_settings").c_str());
        rmdir(fFolder.c_str());
    }

private:
    std::string fFolder;
};

} // namespace

TEST(KernelVirtualDevice, DeclaresExactlyWhatItDeliversForTheDevicesPresent) {
    TestDevice keyboard(TestDevice::Kind::Keyboard);
    // Every button the virtual device has for a mouse plugged in later.
    TestDevice mouse(TestDevice::Kind::EightButtonMouse);
    GrabbingServer server;
    ASSERT_TRUE(server.WaitUntilTaken());
    std::string node = Evdev::NodeNamed(kVirtualDevice);
    std::set<Code> declared = Declared(node);

    // Everything the devices present can send: each key and button alone,
    // a move, each wheel in both resolutions. The records go in batches,
    // each ending on a press and release of a key of the layout, after
    // which all of the batch has come through: more at once would overflow
    // the server's buffer of the device, and the kernel would drop them.
    std::map<uint16_t, int> released; // taps written, by key
    auto tap = [&](TestDevice& device, uint16_t code) {
        device.Key(code, 1);
        device.Key(code, 0);
        ++released[code];
    };
    auto deliver = [&](TestDevice& device, uint16_t last) {
        tap(device, last);
        int seen = 0;
        ASSERT_TRUE(server.Virtual().ReadUntil([&](const input_event& record) {
            return record.type == EV_KEY && record.code == last && record.value == 0 &&
                   ++seen == released[last];
        })) << device.Name()
            << ": " << server.Stop();
    };
    constexpr int kBatch = 8;
    int batched = 0;
    for (const Code& code : Declared(keyboard.Node())) {
        if (code.first != EV_KEY)
            continue;
        tap(keyboard, code.second);
        if (++batched % kBatch == 0)
            deliver(keyboard, KEY_KP0);
    }
    deliver(keyboard, KEY_KP0);
    for (const Code& code : Declared(mouse.Node()))
        if (code.first == EV_KEY)
            tap(mouse, code.second);
    for (auto [low, high] :
         {std::pair(REL_WHEEL, REL_WHEEL_HI_RES), std::pair(REL_HWHEEL, REL_HWHEEL_HI_RES)}) {
        mouse.Emit(EV_REL, static_cast<uint16_t>(low), 1);
        mouse.Emit(EV_REL, static_cast<uint16_t>(high), 120);
        mouse.Report();
    }
    mouse.Emit(EV_REL, REL_X, 25);
    mouse.Emit(EV_REL, REL_Y, 15);
    mouse.Report();
    deliver(mouse, BTN_LEFT);

    std::set<Code> delivered;
    for (const input_event& record : server.Virtual().Records())
        if (record.type != EV_SYN && record.type != EV_LED)
            delivered.insert({record.type, record.code});
    std::set<Code> never;
    for (const Code& code : declared)
        if (!delivered.count(code))
            never.insert(code);
    EXPECT_TRUE(never.empty()) << "declared, never delivered: " << Names(never)
                               << "\nreceived: " << Joined(server.Virtual().Reports())
                               << "\ninput_server said:\n"
                               << server.Stop();
    // The kernel drops what a device did not declare, so nothing else can
    // have come; a record of an undeclared kind would show here.
    std::set<Code> undeclared;
    for (const Code& code : delivered)
        if (!declared.count(code))
            undeclared.insert(code);
    EXPECT_TRUE(undeclared.empty()) << "delivered, not declared: " << Names(undeclared);

    server.Stop();
}

namespace {

// The console's caps lock as wanted, set through the machine keyboard while
// no server has it.
void SetConsoleCapsLock(bool on) {
    const std::string keyboard = Evdev::NodeNamed(kMachineKeyboard);
    if (Evdev::LedLit(keyboard, LED_CAPSL) == on)
        return;
    HostLink::Key("caps_lock", true);
    HostLink::Key("caps_lock", false);
    ASSERT_TRUE(Evdev::LedBecomes(keyboard, LED_CAPSL, on));
}

// The reports without the LEDs that the console sets on the device, which
// come whenever it gets to them.
std::vector<std::string> WithoutLeds(const std::vector<std::string>& reports) {
    std::vector<std::string> kept;
    for (const std::string& report : reports) {
        std::string rest;
        size_t start = 0;
        while (start <= report.size()) {
            size_t end = report.find(", ", start);
            std::string part = report.substr(start, end == std::string::npos ? end : end - start);
            if (part.rfind("EV_LED ", 0) != 0)
                rest += (rest.empty() ? "" : ", ") + part;
            if (end == std::string::npos)
                break;
            start = end + 2;
        }
        if (!rest.empty())
            kept.push_back(rest);
    }
    return kept;
}

} // namespace

// With the console's caps lock on, the text is typed with it tapped off
// around it, so that "Hi" is still "Hi".
TEST(KernelVirtualDevice, ABindingThatTypesWhileControlIsHeldGivesTheKeysRecordForRecord) {
    const std::vector<std::string> typing = {"EV_KEY KEY_LEFTSHIFT 1", "EV_KEY KEY_H 1",
                                             "EV_KEY KEY_H 0",         "EV_KEY KEY_LEFTSHIFT 0",
                                             "EV_KEY KEY_I 1",         "EV_KEY KEY_I 0"};
    const std::vector<std::string> tap = {"EV_KEY KEY_CAPSLOCK 1", "EV_KEY KEY_CAPSLOCK 0"};
    Bindings bindings("F1 control = *InsertString Hi");
    std::string keyboard = Evdev::NodeNamed(kMachineKeyboard);
    SlowRepeat slow(keyboard);
    for (bool capsLock : {false, true}) {
        SCOPED_TRACE(capsLock ? "caps lock on" : "caps lock off");
        SetConsoleCapsLock(capsLock);
        GrabbingServer server(std::vector<std::string>{});
        ASSERT_TRUE(server.WaitUntilTaken());
        ASSERT_TRUE(Evdev::LedBecomes(server.Virtual().Path(), LED_CAPSL, capsLock));

        timeval before = Evdev::Now();
        HostLink::Key("ctrl", true);
        HostLink::Key("f1", true);
        HostLink::Key("f1", false);
        HostLink::Key("ctrl", false);
        // Control comes up twice: for the typing, and at the end.
        int releases = 0;
        server.Virtual().ReadUntil([&](const input_event& record) {
            return record.type == EV_KEY && record.code == KEY_LEFTCTRL && record.value == 0 &&
                   ++releases == 2;
        });
        std::vector<std::string> expected = {"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_LEFTCTRL 0"};
        if (capsLock)
            expected.insert(expected.end(), tap.begin(), tap.end());
        expected.insert(expected.end(), typing.begin(), typing.end());
        if (capsLock)
            expected.insert(expected.end(), tap.begin(), tap.end());
        expected.insert(expected.end(), {"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_LEFTCTRL 0"});
        EXPECT_EQ(WithoutLeds(server.Virtual().Reports()), expected);
        // Each record carries the kernel's time of its write, in order,
        // within the case.
        timeval last = before;
        for (const input_event& record : server.Virtual().Records()) {
            EXPECT_FALSE(Evdev::Before(record.time, last)) << Evdev::Describe(record);
            last = record.time;
        }
        EXPECT_FALSE(Evdev::Before(Evdev::Now(), last));
        server.Stop();
        // The console's lock is as it was before the text.
        EXPECT_TRUE(Evdev::LedBecomes(keyboard, LED_CAPSL, capsLock));
    }
    SetConsoleCapsLock(false);
}
