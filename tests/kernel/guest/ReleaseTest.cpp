// No key is left down for the desktop, however input_server ends: the
// releases it writes on the way out, the kernel's release when the process
// dies outright, and the releases of a device unplugged with keys held.
// After every end the machine's keyboard is the desktop's again.
//
// The kernel releases a uinput device's keys itself when the device goes,
// and a reader gets no records of a device once it has gone. What the
// server's own releases are for is the time its process is dying but
// its /dev/uinput files are still open (a core being dumped, say): the
// case holds copies of those files, so that the devices outlive the
// process, and asks the kernel what the virtual device still holds then.
#include "GrabbingServer.h"
#include "HostLink.h"
#include "TestDevice.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The keys and buttons whose last record on the device left them down.
std::string StillDown(const std::vector<input_event>& records) {
    std::map<uint16_t, int32_t> last;
    for (const input_event& record : records)
        if (record.type == EV_KEY)
            last[record.code] = record.value;
    std::string down;
    for (const auto& [code, value] : last) {
        if (value == 0)
            continue;
        input_event record = {};
        record.type = EV_KEY;
        record.code = code;
        record.value = value;
        down += Evdev::Describe(record) + "; ";
    }
    return down;
}

// The keys and buttons the kernel holds down on the device of reader.
std::string HeldByTheKernel(const Evdev::Reader& reader) {
    unsigned char bits[KEY_CNT / 8 + 1] = {};
    if (ioctl(reader.Fd(), EVIOCGKEY(sizeof bits), bits) < 0)
        return "(the device is gone)";
    std::vector<input_event> presses;
    for (unsigned code = 0; code < KEY_CNT; ++code) {
        if ((bits[code / 8] >> (code % 8)) & 1) {
            input_event record = {};
            record.type = EV_KEY;
            record.code = static_cast<uint16_t>(code);
            record.value = 1;
            presses.push_back(record);
        }
    }
    return StillDown(presses);
}

// Copies of the process's open /dev/uinput files (one for each of its
// virtual devices), which keep the devices in being after the process has
// gone.
std::vector<int> CopiesOfUinputFiles(pid_t pid) {
    std::vector<int> copies;
    std::error_code error;
    std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    // glibc's wrappers of these are not declared for C++.
    int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (std::filesystem::read_symlink(entry.path(), error) != "/dev/uinput")
            continue;
        int fd = std::stoi(entry.path().filename().string());
        copies.push_back(static_cast<int>(syscall(SYS_pidfd_getfd, process, fd, 0)));
    }
    close(process);
    return copies;
}

} // namespace

TEST(KernelRelease, NoKeyIsLeftDownHoweverTheServerEnds) {
    enum class End { Signal, FilterKey, PanicChord, Unplug };
    // outlives: the virtual device outlives the process while copies of its
    // files are held, as it is not removed on the way out.
    const struct {
        const char* name;
        End end;
        int signalOrKey;
        int status;
        const char* said;
        bool outlives;
    } ends[] = {
        {"SIGTERM", End::Signal, SIGTERM, 0, "", false},
        {"SIGINT", End::Signal, SIGINT, 0, "", false},
        {"SIGKILL", End::Signal, SIGKILL, 128 + SIGKILL, "", false},
        {"a crashing filter", End::FilterKey, KEY_F12, 128 + SIGSEGV, "crashed in Filter (SIGSEGV)",
         true},
        {"a hung filter", End::FilterKey, KEY_F9, 1, "has not returned for 3 seconds", true},
        {"the panic chord", End::PanicChord, 0, 0, "the panic chord", false},
        {"a keyboard unplugged with keys held", End::Unplug, 0, 0, "is gone", false},
    };
    std::string machine = Evdev::NodeNamed(kMachineKeyboard);
    ASSERT_FALSE(machine.empty());
    for (const auto& end : ends) {
        SCOPED_TRACE(end.name);
        TestDevice keyboard(TestDevice::Kind::Keyboard);
        TestDevice mouse(TestDevice::Kind::Mouse);
        Evdev::Reader desktop(machine);
        GrabbingServer server({"--filter", SYNTHESIZING_TEST_FILTER});
        ASSERT_TRUE(server.WaitUntilTaken());
        // SIGKILL leaves the release to the kernel as the device goes,
        // which copies of the files would put off.
        std::vector<int> uinputCopies;
        if (end.signalOrKey != SIGKILL) {
            uinputCopies = CopiesOfUinputFiles(server.Process().Pid());
            EXPECT_FALSE(uinputCopies.empty());
            for (int copy : uinputCopies)
                EXPECT_GE(copy, 0) << std::strerror(errno);
        }

        keyboard.Key(KEY_LEFTCTRL, 1);
        keyboard.Key(KEY_A, 1);
        mouse.Key(BTN_LEFT, 1);
        HostLink::Key("shift", true);
        for (const char* held : {"EV_KEY KEY_LEFTCTRL 1", "EV_KEY KEY_A 1", "EV_KEY BTN_LEFT 1",
                                 "EV_KEY KEY_LEFTSHIFT 1"})
            ASSERT_TRUE(server.Virtual().ReadUntilReport(held)) << held << ": " << server.Stop();
        EXPECT_EQ(
            HeldByTheKernel(server.Virtual()),
            "EV_KEY KEY_LEFTCTRL 1; EV_KEY KEY_A 1; EV_KEY KEY_LEFTSHIFT 1; EV_KEY BTN_LEFT 1; ");

        switch (end.end) {
        case End::Signal:
            server.Process().Signal(end.signalOrKey);
            break;
        case End::FilterKey:
            keyboard.Key(static_cast<uint16_t>(end.signalOrKey), 1);
            break;
        case End::PanicChord:
            for (uint16_t key : {KEY_BACKSPACE, KEY_ESC, KEY_ENTER})
                keyboard.Key(key, 1);
            break;
        case End::Unplug:
            // Unplugged while the server is not looking: the kernel's own
            // releases, sent as the device goes, could otherwise be read
            // before it has gone.
            server.Process().Signal(SIGSTOP);
            keyboard.Unplug();
            server.Process().Signal(SIGCONT);
            // Released through the filters while the server runs on.
            for (const char* released : {"EV_KEY KEY_A 0", "EV_KEY KEY_LEFTCTRL 0"})
                ASSERT_TRUE(server.Virtual().ReadUntilReport(released)) << server.Stop();
            {
                std::string gone = "the input device " + keyboard.Node() + " is gone\n";
                ASSERT_TRUE(server.Process().WaitForErrors(gone)) << server.Stop();
                // Its node went as the server looked away, a change of the
                // folder it sees with the device's end; a device plugged in
                // after is seen after that.
                size_t after = server.Process().Errors().find(gone) + gone.size();
                TestDevice next(TestDevice::Kind::Keyboard);
                ASSERT_TRUE(server.Process().WaitForErrorsAfter(after, "reading the input device " +
                                                                           next.Node()))
                    << server.Stop();
                EXPECT_EQ(server.Process().Errors().find("skipped " + keyboard.Node()),
                          std::string::npos)
                    << "the unplugged device was taken for one that could not be read:\n"
                    << server.Process().Errors();
            }
            EXPECT_EQ(StillDown(server.Virtual().Records()),
                      "EV_KEY KEY_LEFTSHIFT 1; EV_KEY BTN_LEFT 1; ");
            server.Process().Signal(SIGTERM);
            break;
        }
        EXPECT_EQ(server.Process().Finish(), end.status) << server.Process().Errors();
        EXPECT_NE(server.Process().Errors().find(end.said), std::string::npos)
            << server.Process().Errors();
        // Left with nothing held, or gone with the process (the kernel
        // released its keys).
        EXPECT_EQ(HeldByTheKernel(server.Virtual()), end.outlives ? "" : "(the device is gone)");
        for (int copy : uinputCopies)
            close(copy);
        EXPECT_TRUE(server.Virtual().ReadUntilGone()) << "the virtual device outlived the server";

        // The machine's keyboard is the desktop's again: the shift held
        // through the end comes up for it, and a key typed now reaches it.
        HostLink::Key("shift", false);
        HostLink::Key("b", true);
        HostLink::Key("b", false);
        EXPECT_TRUE(desktop.ReadUntilReport("EV_KEY KEY_B 0"));
        EXPECT_EQ(StillDown(desktop.Records()), "");
    }
}
