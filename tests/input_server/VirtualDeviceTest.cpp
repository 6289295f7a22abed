// The grabbed desktop's side of the real input_server: the records its
// virtual device writes, read back from a file or FIFO standing in for
// /dev/uinput. Synthesized keys get exactly their words' modifiers, what
// the filters pass goes out record for record, nothing stays held however
// the server ends, and the panic chord ends it whatever the filters do.
#include "../support/XvfbDisplay.h"
#include "ChildProcess.h"
#include "DeviceRecords.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One change of the virtual device: its records up to their SYN_REPORT, as
// "key CODE VALUE", "move X Y" (absolute), "rel CODE VALUE", "switch CODE
// VALUE", joined by "; "; records with no report after them show as
// "unreported".
std::vector<std::string> ChangesOf(const std::vector<input_event>& records) {
    std::vector<std::string> changes;
    std::string change;
    int32_t x = -1;
    auto add = [&change](const std::string& part) {
        change += (change.empty() ? "" : "; ") + part;
    };
    for (const input_event& record : records) {
        std::string codeAndValue = std::to_string(record.code) + " " + std::to_string(record.value);
        if (record.type == EV_SYN && record.code == SYN_REPORT) {
            changes.push_back(change);
            change.clear();
        } else if (record.type == EV_KEY) {
            add("key " + codeAndValue);
        } else if (record.type == EV_ABS && record.code == ABS_X) {
            x = record.value;
        } else if (record.type == EV_ABS && record.code == ABS_Y) {
            add("move " + std::to_string(x) + " " + std::to_string(record.value));
        } else if (record.type == EV_REL) {
            add("rel " + codeAndValue);
        } else if (record.type == EV_SW) {
            add("switch " + codeAndValue);
        } else {
            add("other " + std::to_string(record.type) + " " + codeAndValue);
        }
    }
    if (!change.empty())
        changes.push_back("unreported " + change);
    return changes;
}

std::string KeyChange(uint16_t code, int value) {
    return "key " + std::to_string(code) + " " + std::to_string(value);
}

std::vector<std::string> Taps(std::initializer_list<uint16_t> codes) {
    std::vector<std::string> changes;
    for (uint16_t code : codes) {
        changes.push_back(KeyChange(code, 1));
        changes.push_back(KeyChange(code, 0));
    }
    return changes;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The virtual device's end of a FIFO, opened before the server so that the
// server's open does not wait. Every read waits with the child's deadline.
class DeviceReader {
public:
    explicit DeviceReader(const std::string& path)
        : fFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~DeviceReader() { close(fFd); }

    // Reads until the changes read hold change, or to the end (once the
    // writer has closed) for an empty change. False at the deadline or at an
    // end that comes first.
    bool ReadUntil(const std::string& change) {
        auto deadline = ChildProcess::Clock::now() + ChildProcess::kDeadline;
        while (change.empty() || !Holds(change)) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - ChildProcess::Clock::now());
            pollfd fd = {fFd, POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[4096];
            ssize_t got = read(fFd, chunk, sizeof chunk);
            if (got == 0)
                return change.empty();
            if (got > 0)
                fBytes.append(chunk, static_cast<size_t>(got));
        }
        return true;
    }

    bool ReadToEnd() { return ReadUntil(""); }

    std::vector<std::string> Changes() const { return ChangesOf(RecordsOf(fBytes)); }

private:
    bool Holds(const std::string& change) const {
        std::vector<std::string> changes = Changes();
        return std::find(changes.begin(), changes.end(), change) != changes.end();
    }

    int fFd;
    std::string fBytes;
};

class VirtualDeviceTest : public ::testing::Test, protected DeviceFiles {
protected:
    std::vector<std::string> Options(const std::string& filter, const std::string& device,
                                     const std::string& uinput) {
        return {INPUT_SERVER, "--grab", "--filter", filter, "--device", device, "--uinput", uinput};
    }

    // Runs the server over the records in a file and answers the changes of
    // the virtual device, a file too.
    std::vector<std::string> Run(const std::string& records, std::vector<std::string> extra = {},
                                 std::string* output = nullptr, std::string* errors = nullptr) {
        std::string uinput = WriteFile("uinput", "");
        std::vector<std::string> options =
            Options(SYNTHESIZING_TEST_FILTER, WriteFile("records", records), uinput);
        options.insert(options.end(), extra.begin(), extra.end());
        ChildProcess child(options);
        EXPECT_EQ(child.Finish(), 0) << child.Errors();
        if (output != nullptr)
            *output = child.Output();
        if (errors != nullptr)
            *errors = child.Errors();
        std::ifstream file(uinput, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return ChangesOf(RecordsOf(bytes));
    }
};

TEST_F(VirtualDeviceTest, SynthesizedKeysGetExactlyTheModifiersOfTheirWords) {
    const struct {
        const char* name;
        std::string records;
        std::vector<std::string> expected;
    } cases[] = {
        {"control held while F1 types shift+h and i",
         Key(KEY_LEFTCTRL, 1) + Tap(KEY_F1) + Key(KEY_LEFTCTRL, 0),
         std::vector<std::string>{KeyChange(KEY_LEFTCTRL, 1), KeyChange(KEY_LEFTCTRL, 0),
                                  KeyChange(KEY_LEFTSHIFT, 1)} +
             Taps({KEY_H}) + std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 0)} + Taps({KEY_I}) +
             std::vector<std::string>{KeyChange(KEY_LEFTCTRL, 1), KeyChange(KEY_LEFTCTRL, 0)}},
        {"left shift held, a word with right shift",
         Key(KEY_LEFTSHIFT, 1) + Tap(KEY_F2) + Key(KEY_LEFTSHIFT, 0),
         std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 1), KeyChange(KEY_LEFTSHIFT, 0),
                                  KeyChange(KEY_RIGHTSHIFT, 1)} +
             Taps({KEY_A}) +
             std::vector<std::string>{KeyChange(KEY_RIGHTSHIFT, 0), KeyChange(KEY_LEFTSHIFT, 1),
                                      KeyChange(KEY_LEFTSHIFT, 0)}},
        {"control alone in the word keeps the right control held",
         Key(KEY_RIGHTCTRL, 1) + Tap(KEY_F3) + Key(KEY_RIGHTCTRL, 0),
         std::vector<std::string>{KeyChange(KEY_RIGHTCTRL, 1)} + Taps({KEY_C}) +
             std::vector<std::string>{KeyChange(KEY_RIGHTCTRL, 0)}},
        {"control alone in the word with none held takes the left one", Tap(KEY_F3),
         std::vector<std::string>{KeyChange(KEY_LEFTCTRL, 1)} + Taps({KEY_C}) +
             std::vector<std::string>{KeyChange(KEY_LEFTCTRL, 0)}},
        {"a synthesized shift tap between two keys of the same word", Tap(KEY_F4),
         std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 1)} + Taps({KEY_H}) +
             std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 0)} + Taps({KEY_LEFTSHIFT}) +
             std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 1)} + Taps({KEY_H}) +
             std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 0)}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Run(test.records), test.expected);
    }
}

std::string Rel(uint16_t code, int value) {
    return "rel " + std::to_string(code) + " " + std::to_string(value);
}

// Relative motion goes out as the motion it was, exactly the deltas sent,
// wherever the input server's own pointer is held; auto-repeats are left to
// the kernel's repeat of the device.
TEST_F(VirtualDeviceTest, WhatTheFiltersPassGoesOutRecordForRecord) {
    std::string records =
        Key(KEY_LEFTSHIFT, 1) + Tap(KEY_B) + Key(KEY_LEFTSHIFT, 0) + Key(KEY_A, 1) + Key(KEY_A, 2) +
        Key(KEY_A, 0) + Tap(BTN_LEFT) + Record(EV_REL, REL_X, 40) + Record(EV_REL, REL_Y, 30) +
        Report() + Tap(BTN_MIDDLE) + Record(EV_REL, REL_X, 5000) + Record(EV_REL, REL_Y, -10) +
        Report() + Tap(BTN_RIGHT) + Record(EV_REL, REL_WHEEL, -1) + Record(EV_REL, REL_WHEEL, -2) +
        Report() + Record(EV_REL, REL_HWHEEL, 1) + Report();
    std::vector<std::string> expected =
        std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 1)} + Taps({KEY_B}) +
        std::vector<std::string>{KeyChange(KEY_LEFTSHIFT, 0), KeyChange(KEY_A, 1),
                                 KeyChange(KEY_A, 0)} +
        // A click moves nothing: it is where the desktop's pointer is.
        Taps({BTN_LEFT}) + std::vector<std::string>{Rel(REL_X, 40) + "; " + Rel(REL_Y, 30)} +
        Taps({BTN_MIDDLE}) +
        // Not held inside the 800 pixels of the screen: the desktop places
        // the pointer.
        std::vector<std::string>{Rel(REL_X, 5000) + "; " + Rel(REL_Y, -10)} + Taps({BTN_RIGHT}) +
        // The wheel's steps of a report as they came.
        std::vector<std::string>{Rel(REL_WHEEL, -1) + "; " + Rel(REL_WHEEL, -2),
                                 Rel(REL_HWHEEL, 1)};
    // The JSON lines are off with the virtual device unless asked for.
    const struct {
        std::vector<std::string> options;
        bool lines;
    } cases[] = {{{}, false}, {{"--json"}, true}, {{"--no-json"}, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.options.empty() ? "" : test.options[0]);
        std::vector<std::string> options = {"--screen", "800x600"};
        options.insert(options.end(), test.options.begin(), test.options.end());
        std::string output;
        EXPECT_EQ(Run(records, options, &output), expected);
        EXPECT_EQ(output.find("{\"event\":") != std::string::npos, test.lines) << output;
    }
}

// Keys beyond the layout reach the desktop as the Linux keys they came as;
// what no filter sees (keys without a code, buttons but the three, other
// wheels, switches) passes as it came, report for report, without a word
// of it skipped. A key of those left down is released at the end.
TEST_F(VirtualDeviceTest, EverythingOfATakenDevicePassesAsItCame) {
    std::string records = Tap(KEY_VOLUMEUP) + Tap(KEY_102ND) + Tap(KEY_F13) + Tap(KEY_MUTE) +
                          Tap(BTN_SIDE) + Tap(BTN_EXTRA) + Record(EV_REL, REL_HWHEEL, -1) +
                          Record(EV_REL, REL_HWHEEL_HI_RES, -120) + Report() +
                          Record(EV_SW, SW_LID, 1) + Report() + Record(EV_SW, SW_LID, 0) +
                          Report() + Key(KEY_DASHBOARD, 1) + Key(KEY_DASHBOARD, 2);
    std::vector<std::string> expected =
        Taps({KEY_VOLUMEUP, KEY_102ND, KEY_F13, KEY_MUTE, BTN_SIDE, BTN_EXTRA}) +
        std::vector<std::string>{Rel(REL_HWHEEL, -1) + "; " + Rel(REL_HWHEEL_HI_RES, -120),
                                 "switch 0 1", "switch 0 0", KeyChange(KEY_DASHBOARD, 1),
                                 KeyChange(KEY_DASHBOARD, 0)};
    std::string errors;
    EXPECT_EQ(Run(records, {}, nullptr, &errors), expected);
    EXPECT_EQ(errors.find("skipped"), std::string::npos) << errors;
}

// Asked for, a pause comes between the events a filter makes, and only
// there: the desktop gets the same records, later.
TEST_F(VirtualDeviceTest, APauseSeparatesTheSynthesizedEvents) {
    std::string records = Key(KEY_LEFTCTRL, 1) + Tap(KEY_F1) + Key(KEY_LEFTCTRL, 0);
    std::vector<std::string> unpaused = Run(records);
    std::string device = MakeFifo("paused device");
    std::string uinput = MakeFifo("paused uinput");
    DeviceReader reader(uinput);
    std::vector<std::string> options = Options(SYNTHESIZING_TEST_FILTER, device, uinput);
    options.insert(options.end(), {"--synthesized-pause", "200"});
    ChildProcess child(options);
    int writer = OpenFifoWriter(device);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(write(writer, records.data(), records.size()), static_cast<ssize_t>(records.size()));
    close(writer);
    ASSERT_TRUE(reader.ReadToEnd()) << child.Errors();
    // Four keystrokes made by the filter (shift+h down and up, i down and
    // up): three pauses.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(child.Finish(), 0) << child.Errors();
    EXPECT_EQ(reader.Changes(), unpaused);

    for (const char* bad : {"-1", "1001", "5ms", ""}) {
        ChildProcess refused({INPUT_SERVER, "--synthesized-pause", bad});
        EXPECT_EQ(refused.Finish(), 2) << bad;
        EXPECT_NE(refused.Errors().find("--synthesized-pause takes milliseconds"),
                  std::string::npos)
            << refused.Errors();
    }
}

// Without --screen the pointer's range is the desktop's: here a real X
// server's root window. The filters' pointer then starts where X has its
// own (Xvfb's is in the middle), and Xvfb's moves nothing: a pointer event
// at that place moves nothing on the desktop.
TEST_F(VirtualDeviceTest, TheScreenAndThePointerAreFoundFromTheDisplay) {
    XvfbDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.Name().c_str(), 1);
    const struct {
        std::vector<std::string> extra;
        const char* said;
        bool followed;
    } cases[] = {
        {{"--json"}, "input_server: the screen is 1280x720, as the X11 root window says", true},
        {{"--json", "--screen", "800x600"}, nullptr, false}};
    for (const auto& test : cases) {
        std::string errors;
        std::string output;
        std::vector<std::string> changes = Run(Tap(KEY_A), test.extra, &output, &errors);
        EXPECT_EQ(changes, Taps({KEY_A}));
        if (test.said != nullptr)
            EXPECT_NE(errors.find(test.said), std::string::npos) << errors;
        else
            EXPECT_EQ(errors.find("the screen is"), std::string::npos) << errors;
        size_t moved = output.find("\"_MMV\"");
        EXPECT_EQ(moved != std::string::npos, test.followed) << output;
        if (test.followed) {
            EXPECT_LT(moved, output.find("\"_KYD\"")) << output;
            EXPECT_NE(output.find("[[640.0,360.0]]"), std::string::npos) << output;
        }
    }
    unsetenv("DISPLAY");
}

// Before the first motion, click or wheel of a run, the absolute pointer
// goes where X has the pointer (Xvfb's is in the middle, (640, 360), each
// pixel two axis steps and written as its centre), so that X takes the
// place from a device that is there, whichever moved it last; once only,
// and not where X is not followed (a screen other than its root window).
TEST_F(VirtualDeviceTest, TheFirstPointerRecordIsPrecededByWhereXHasThePointer) {
    XvfbDisplay display("1280x720");
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    setenv("DISPLAY", display.Name().c_str(), 1);
    const std::string motion = Record(EV_REL, REL_X, 40) + Record(EV_REL, REL_Y, 30) + Report();
    const std::string moved = Rel(REL_X, 40) + "; " + Rel(REL_Y, 30);
    const std::string wheel = Record(EV_REL, REL_WHEEL, -1) + Report();
    const struct {
        const char* name;
        std::string records;
        std::vector<std::string> expected; // without X followed
        bool pointer;                      // a pointer record among them
    } cases[] = {
        {"motion", motion + Tap(BTN_LEFT) + motion,
         std::vector<std::string>{moved} + Taps({BTN_LEFT}) + std::vector<std::string>{moved},
         true},
        {"click", Tap(BTN_LEFT) + motion, Taps({BTN_LEFT}) + std::vector<std::string>{moved}, true},
        {"wheel", wheel + motion, {Rel(REL_WHEEL, -1), moved}, true},
        {"keys", Tap(KEY_A), Taps({KEY_A}), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<std::string> anchored = test.expected;
        if (test.pointer)
            anchored.insert(anchored.begin(), "move 1281 721");
        EXPECT_EQ(Run(test.records), anchored);
        EXPECT_EQ(Run(test.records, {"--screen", "800x600"}), test.expected);
    }
    unsetenv("DISPLAY");
}

#define CRASH_REPORT(signal)                                                                       \
    "input_server: the filter " SYNTHESIZING_TEST_FILTER " crashed in Filter (" signal ")\n"

TEST_F(VirtualDeviceTest, AFilterThatCrashesIsNamedWithNoDeviceTakenToo) {
    const struct {
        const char* key;
        const char* report;
    } cases[] = {{"F11", CRASH_REPORT("SIGABRT")},
                 {"F12", CRASH_REPORT("SIGSEGV")},
                 {"F10", CRASH_REPORT("SIGSEGV")}};
    for (const auto& test : cases) {
        ChildProcess child({INPUT_SERVER, "--filter", SYNTHESIZING_TEST_FILTER});
        child.Write(std::string("tap a\ntap ") + test.key + "\ntap b\n");
        EXPECT_NE(child.Finish(), 0) << child.Errors();
        EXPECT_NE(child.Errors().find(test.report), std::string::npos) << child.Errors();
        EXPECT_NE(child.Output().find("\"_KYD\""), std::string::npos);
    }
}

TEST_F(VirtualDeviceTest, EveryHeldKeyIsReleasedHoweverTheServerEnds) {
    enum class End { Terminated, FilterKey, Unplugged };
    const struct {
        const char* name;
        End end;
        uint16_t key; // the key on which the filter ends the server
        const char* said;
    } cases[] = {
        {"SIGTERM", End::Terminated, 0, ""},
        {"a filter aborts", End::FilterKey, KEY_F11, CRASH_REPORT("SIGABRT")},
        {"a filter crashes", End::FilterKey, KEY_F12, CRASH_REPORT("SIGSEGV")},
        {"a filter overflows its stack", End::FilterKey, KEY_F10, CRASH_REPORT("SIGSEGV")},
        {"a filter never returns", End::FilterKey, KEY_F9,
         "SynthesizingTestFilter.so has not returned for 3 seconds and holds up every key"},
        {"the device is unplugged", End::Unplugged, 0, ""},
    };
    const uint16_t held[] = {KEY_LEFTCTRL, KEY_A, BTN_LEFT};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string device = MakeFifo(std::string("device ") + test.name);
        std::string uinput = MakeFifo(std::string("uinput ") + test.name);
        DeviceReader reader(uinput);
        // The script on standard input keeps the server running once the
        // device is gone.
        std::vector<std::string> options = Options(SYNTHESIZING_TEST_FILTER, device, uinput);
        options.insert(options.end(), {"--events", "-"});
        ChildProcess child(options);
        int writer = OpenFifoWriter(device);
        ASSERT_GE(writer, 0) << std::strerror(errno);
        std::string presses;
        for (uint16_t code : held)
            presses += Key(code, 1);
        ASSERT_EQ(write(writer, presses.data(), presses.size()),
                  static_cast<ssize_t>(presses.size()));
        ASSERT_TRUE(reader.ReadUntil(KeyChange(BTN_LEFT, 1))) << child.Errors();

        std::string crash = Tap(test.key);
        switch (test.end) {
        case End::Terminated:
            child.Signal(SIGTERM);
            break;
        case End::FilterKey:
            ASSERT_EQ(write(writer, crash.data(), crash.size()),
                      static_cast<ssize_t>(crash.size()));
            break;
        case End::Unplugged:
            close(writer);
            writer = -1;
            // Released while the server still runs, by the device's end.
            for (uint16_t code : held)
                ASSERT_TRUE(reader.ReadUntil(KeyChange(code, 0))) << child.Errors();
            break;
        }
        int status = child.Finish();
        if (writer >= 0)
            close(writer);
        ASSERT_TRUE(reader.ReadToEnd());
        EXPECT_EQ(status == 0, test.end != End::FilterKey) << status << child.Errors();
        EXPECT_NE(child.Errors().find(test.said), std::string::npos) << child.Errors();

        std::vector<std::string> changes;
        for (const std::string& change : reader.Changes())
            if (change.rfind("key ", 0) == 0)
                changes.push_back(change);
        ASSERT_EQ(changes.size(), 2 * std::size(held)) << ::testing::PrintToString(changes);
        std::vector<std::string> releases(changes.begin() + std::size(held), changes.end());
        std::sort(releases.begin(), releases.end());
        std::vector<std::string> expected;
        for (uint16_t code : held)
            expected.push_back(KeyChange(code, 0));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(releases, expected);
    }
}

TEST_F(VirtualDeviceTest, ThePanicChordEndsTheServerWhateverTheFiltersDo) {
    std::string device = MakeFifo("device");
    std::string uinput = WriteFile("uinput", "");
    ChildProcess child(Options(SWALLOWING_TEST_FILTER, device, uinput));
    int writer = OpenFifoWriter(device);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::string chord = Key(KEY_BACKSPACE, 1) + Key(KEY_ESC, 1) + Key(KEY_ENTER, 1);
    ASSERT_EQ(write(writer, chord.data(), chord.size()), static_cast<ssize_t>(chord.size()));
    // The device stays open: only the chord can end the server.
    EXPECT_EQ(child.Finish(), 0) << child.Errors();
    close(writer);
    EXPECT_NE(child.Errors().find("the panic chord (Backspace, Escape and Enter held together) "
                                  "was pressed; ending at once"),
              std::string::npos)
        << child.Errors();
    struct stat status = {};
    ASSERT_EQ(stat(uinput.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0) << "the filter swallowed every key";
}

// A folder of FIFOs stands in for /dev/input: a device plugged in while the
// server runs is read and taken like those there at the start, one that may
// not be read yet (udev has not given it its group) once its permissions
// change, and a node that is no event device not at all.
TEST_F(VirtualDeviceTest, DevicesPluggedInLaterAreTakenToo) {
    std::string folder = fFolder.Path("input");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    std::string uinput = MakeFifo("uinput");
    DeviceReader reader(uinput);
    ChildProcess child({INPUT_SERVER, "--grab", "--filter", SYNTHESIZING_TEST_FILTER, "--devices",
                        "--device-folder", folder, "--uinput", uinput});
    ASSERT_TRUE(child.WaitForErrors("there are no input devices in " + folder)) << child.Errors();
    MakeFifo("input/js0");
    const struct {
        const char* name;
        bool refusedFirst;
        uint16_t key;
    } plugged[] = {{"event0", false, KEY_A}, {"event1", true, KEY_B}};
    for (const auto& device : plugged) {
        SCOPED_TRACE(device.name);
        if (device.refusedFirst && geteuid() == 0)
            continue; // permissions do not stop root
        std::string path = fFolder.Path(std::string("input/") + device.name);
        ASSERT_EQ(mkfifo(path.c_str(), device.refusedFirst ? 0 : 0600), 0) << std::strerror(errno);
        if (device.refusedFirst) {
            ASSERT_TRUE(child.WaitForErrors("no permission to read " + path + " yet"))
                << child.Errors();
            ASSERT_EQ(chmod(path.c_str(), 0600), 0);
        }
        int writer = OpenFifoWriter(path);
        ASSERT_GE(writer, 0) << std::strerror(errno);
        std::string tap = Tap(device.key);
        ASSERT_EQ(write(writer, tap.data(), tap.size()), static_cast<ssize_t>(tap.size()));
        EXPECT_TRUE(reader.ReadUntil(KeyChange(device.key, 0))) << child.Errors();
        EXPECT_TRUE(child.WaitForErrors("reading the input device " + path)) << child.Errors();
        close(writer);
    }
    // Every device has ended, and more may come: it runs until stopped.
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Finish(), 0) << child.Errors();
    EXPECT_EQ(child.Errors().find("js0"), std::string::npos) << child.Errors();
}

// With the devices taken, a virtual device that takes no more events would
// leave the desktop without a keyboard: the server ends and gives them back.
TEST_F(VirtualDeviceTest, AVirtualDeviceThatFailsEndsTheServer) {
    std::string device = MakeFifo("device");
    std::string uinput = MakeFifo("uinput");
    auto reader = std::make_unique<DeviceReader>(uinput);
    ChildProcess child(Options(SYNTHESIZING_TEST_FILTER, device, uinput));
    int writer = OpenFifoWriter(device);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::string first = Tap(KEY_A);
    ASSERT_EQ(write(writer, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(reader->ReadUntil(KeyChange(KEY_A, 0)));
    reader.reset();
    std::string second = Tap(KEY_B);
    ASSERT_EQ(write(writer, second.data(), second.size()), static_cast<ssize_t>(second.size()));
    // The device stays open: only the failure can end the server.
    EXPECT_EQ(child.Finish(), 1) << child.Errors();
    close(writer);
    EXPECT_NE(child.Errors().find("writing to the virtual input device failed: Broken pipe"),
              std::string::npos)
        << child.Errors();
}

TEST_F(VirtualDeviceTest, WhatStopsAGrabSaysWhatToDo) {
    std::string records = WriteFile("records", Tap(KEY_A));
    std::string unwritable = WriteFile("unwritable", "");
    std::string unreadable = WriteFile("unreadable", Tap(KEY_A));
    chmod(unwritable.c_str(), 0400);
    chmod(unreadable.c_str(), 0200);
    bool root = geteuid() == 0; // permissions do not stop root
    const struct {
        const char* name;
        std::string device;
        std::string uinput;
        const char* said;
        bool needsPermissions;
    } cases[] = {
        {"no uinput device there", records, "/dev/null",
         "cannot make the virtual input device: UI_SET_EVBIT", false},
        {"no permission on uinput", records, unwritable,
         "install the udev rule 60-velnor-uinput.rules", true},
        {"no permission on a device", unreadable, WriteFile("uinput", ""),
         "membership of the input group", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.needsPermissions && root)
            continue;
        ChildProcess child(Options(SYNTHESIZING_TEST_FILTER, test.device, test.uinput));
        EXPECT_EQ(child.Finish(), 1) << child.Errors();
        EXPECT_NE(child.Errors().find(test.said), std::string::npos) << child.Errors();
    }
}

} // namespace
