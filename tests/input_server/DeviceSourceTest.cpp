// Linux input event records read by the real input_server from files and
// FIFOs: that they make the same events as the equivalent event script, and
// how it handles keys it has no code for, broken records and several sources.
#include "DeviceSource.h"
#include "ChildProcess.h"
#include "DeviceRecords.h"

#include <AppDefs.h>
#include <MessageJson.h>

#include <gtest/gtest.h>

#include <linux/input.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <sys/stat.h>

namespace {

constexpr char kEventPrefix[] = "{\"event\":";

constexpr int32 kKeyA = 0x3c;
constexpr int32 kKeyB = 0x50;
constexpr int32 kKeyC = 0x4e;

// The event lines of a run, without their "when", which differs from run to
// run.
std::vector<std::string> EventLinesWithoutWhen(const ChildProcess& child) {
    static const std::regex kWhen(R"("when":\{"type":"int64","values":\[\d+\]\},)");
    std::vector<std::string> lines;
    for (const std::string& line : child.OutputLines()) {
        if (line.rfind(kEventPrefix, 0) == 0)
            lines.push_back(std::regex_replace(line, kWhen, ""));
    }
    return lines;
}

BMessage EventOf(const std::string& line) {
    BMessage event;
    bool isNotice;
    std::string error;
    EXPECT_EQ(BPrivate::MessageFromLine(line, &event, &isNotice, &error), B_OK)
        << error << ": " << line;
    return event;
}

// (what, key) of every key event of a run, in order.
std::vector<std::pair<std::string, int32>> KeyEvents(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, int32>> keys;
    for (const std::string& line : lines) {
        BMessage event = EventOf(line);
        int32 key = -1;
        if (event.FindInt32("key", &key) != B_OK)
            continue;
        std::string what = {static_cast<char>(event.what >> 24),
                            static_cast<char>(event.what >> 16), static_cast<char>(event.what >> 8),
                            static_cast<char>(event.what)};
        keys.emplace_back(what, key);
    }
    return keys;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class DeviceSourceTest : public ::testing::Test, protected DeviceFiles {
protected:
    // Runs input_server with the options and the script on standard input.
    std::unique_ptr<ChildProcess> Run(std::vector<std::string> options,
                                      const std::string& script = "") {
        options.insert(options.begin(), {INPUT_SERVER, "--filter", TAGGING_TEST_FILTER});
        auto child = std::make_unique<ChildProcess>(options);
        child->Write(script);
        fStatus = child->Finish();
        return child;
    }

    int fStatus = -1;
};

TEST_F(DeviceSourceTest, RecordsMakeTheEventsOfTheEquivalentScript) {
    const struct {
        const char* name;
        std::string records;
        const char* script;
    } cases[] = {
        {"keys, moves in two axes and a click",
         // A held modifier key's auto-repeat makes nothing, as in a script.
         Key(KEY_LEFTSHIFT, 1) + Key(KEY_LEFTSHIFT, 2) + Tap(KEY_A) + Key(KEY_LEFTSHIFT, 0) +
             Record(EV_REL, REL_X, 40) + Record(EV_REL, REL_Y, 30) + Record(EV_REL, REL_WHEEL, 1) +
             Report() + Record(EV_REL, REL_X, -100) + Record(EV_REL, REL_Y, 2) +
             Record(EV_REL, REL_Y, 3) + Report() + Key(BTN_LEFT, 1) + Key(BTN_LEFT, 0) +
             Key(BTN_RIGHT, 1) + Key(BTN_RIGHT, 0),
         "down LeftShift\ntap a\nup LeftShift\nmove by 40 30\nmove by -100 5\nclick\nclick 2\n"},
        {"auto-repeat", Key(KEY_A, 1) + Key(KEY_A, 2) + Key(KEY_A, 2) + Key(KEY_A, 0),
         "down a\nrepeat a 2\nup a\n"},
        {"a press moves first in its report",
         Record(EV_REL, REL_X, 7) + Record(EV_KEY, BTN_MIDDLE, 1) + Record(EV_REL, REL_Y, 9) +
             Report() + Key(BTN_MIDDLE, 0),
         "move by 7 9\nclick 3\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto fromDevice = Run({"--device", WriteFile("records", test.records)});
        ASSERT_EQ(fStatus, 0) << fromDevice->Errors();
        auto fromScript = Run({}, test.script);
        ASSERT_EQ(fStatus, 0) << fromScript->Errors();
        std::vector<std::string> expected = EventLinesWithoutWhen(*fromScript);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(EventLinesWithoutWhen(*fromDevice), expected);
    }
}

TEST_F(DeviceSourceTest, AutoRepeatIsAKeyDownThatCountsItsRepeats) {
    auto child =
        Run({"--device", WriteFile("records", Key(KEY_B, 1) + Key(KEY_B, 2) + Key(KEY_B, 2) +
                                                  Key(KEY_B, 0) + Key(KEY_B, 1) + Key(KEY_B, 2))});
    ASSERT_EQ(fStatus, 0) << child->Errors();
    std::vector<std::string> lines = EventLinesWithoutWhen(*child);
    // The count starts again when the key goes down again; the end of the
    // file releases the key it left down.
    const struct {
        uint32 what;
        int32 repeat; // 0: none
    } expected[] = {{B_KEY_DOWN, 0}, {B_KEY_DOWN, 1}, {B_KEY_DOWN, 2}, {B_KEY_UP, 0},
                    {B_KEY_DOWN, 0}, {B_KEY_DOWN, 1}, {B_KEY_UP, 0}};
    ASSERT_EQ(lines.size(), std::size(expected)) << child->Output();
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        BMessage event = EventOf(lines[i]);
        int32 repeat = 0;
        event.FindInt32("be:key_repeat", &repeat);
        EXPECT_EQ(event.what, expected[i].what);
        EXPECT_EQ(repeat, expected[i].repeat);
    }
}

// Media keys, F13 and the 102nd key have codes of their own above the
// layout; filters see them as unmapped keys, repeats included.
TEST_F(DeviceSourceTest, KeysBeyondTheLayoutAreUnmappedKeysOfTheirOwnCodes) {
    auto child = Run(
        {"--device", WriteFile("records", Tap(KEY_VOLUMEUP) + Tap(KEY_102ND) + Key(KEY_F13, 1) +
                                              Key(KEY_F13, 2) + Key(KEY_F13, 0) + Tap(KEY_POWER))});
    ASSERT_EQ(fStatus, 0) << child->Errors();
    using Keys = std::vector<std::pair<std::string, int32>>;
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(*child)), (Keys{{"_UKD", 0x8e},
                                                              {"_UKU", 0x8e},
                                                              {"_UKD", 0x69},
                                                              {"_UKU", 0x69},
                                                              {"_UKD", 0x80},
                                                              {"_UKD", 0x80},
                                                              {"_UKU", 0x80},
                                                              {"_UKD", 0x6b},
                                                              {"_UKU", 0x6b}}));
    EXPECT_EQ(child->Errors().find("no key code"), std::string::npos) << child->Errors();
    // The same as a script names them.
    auto fromScript = Run({}, "tap VolumeUp\ntap 102nd\ndown F13\nrepeat F13\nup F13\ntap Power\n");
    ASSERT_EQ(fStatus, 0) << fromScript->Errors();
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(*fromScript)),
              KeyEvents(EventLinesWithoutWhen(*child)));
}

TEST_F(DeviceSourceTest, KeysWithoutACodeAreSkippedAndSaidOnce) {
    auto child = Run({"--device", WriteFile("records", Tap(KEY_DASHBOARD) + Tap(KEY_B) +
                                                           Tap(KEY_DASHBOARD) + Tap(BTN_SIDE))});
    ASSERT_EQ(fStatus, 0) << child->Errors();
    using Keys = std::vector<std::pair<std::string, int32>>;
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(*child)), (Keys{{"_KYD", kKeyB}, {"_KYU", kKeyB}}));
    EXPECT_EQ(EventLinesWithoutWhen(*child).size(), 2u) << child->Output();
    EXPECT_EQ(Count(child->Errors(), "Linux code " + std::to_string(KEY_DASHBOARD) + " "), 1u)
        << child->Errors();
    EXPECT_EQ(Count(child->Errors(), "Linux code " + std::to_string(BTN_SIDE) + " "), 1u)
        << child->Errors();
}

TEST_F(DeviceSourceTest, BrokenEndsAreReportedAndWhatCameBeforeIsKept) {
    const struct {
        const char* name;
        std::string records;
        const char* said;
    } cases[] = {
        {"a truncated record", Tap(KEY_A) + Record(EV_KEY, KEY_B, 1).substr(0, 10),
         "ends in 10 bytes that are not a whole event record"},
        {"a report never ended", Tap(KEY_A) + Record(EV_KEY, KEY_B, 1),
         "ends in 1 event records with no SYN_REPORT"},
        // The records between SYN_DROPPED and the next report are incomplete.
        {"records dropped",
         Tap(KEY_A) + Record(EV_KEY, KEY_B, 1) + Record(EV_SYN, SYN_DROPPED, 0) +
             Record(EV_KEY, KEY_C, 1) + Report(),
         nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto child = Run({"--device", WriteFile("records", test.records)});
        EXPECT_EQ(fStatus, 0) << child->Errors();
        using Keys = std::vector<std::pair<std::string, int32>>;
        EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(*child)),
                  (Keys{{"_KYD", kKeyA}, {"_KYU", kKeyA}}));
        if (test.said != nullptr) {
            EXPECT_NE(child->Errors().find(test.said), std::string::npos) << child->Errors();
        }
    }
}

// After the kernel dropped records, a device's source moves to what the
// kernel says is down (a FIFO, above, cannot be asked).
TEST(DeviceSourceResync, ChangesTakeWhatIsHeldToWhatTheKernelHolds) {
    using Kind = DeviceInput::Kind;
    const struct {
        const char* name;
        std::vector<int32> heldKeys;
        int32 heldButtons;
        std::vector<uint16> kernelDown;
        std::vector<std::tuple<Kind, int32, int32>> changes; // kind, key, buttons
    } cases[] = {
        {"a lost release", {kKeyA}, 0, {}, {{Kind::KeyUp, kKeyA, 0}}},
        {"a lost press", {}, 0, {KEY_B}, {{Kind::KeyDown, kKeyB, 0}}},
        {"nothing lost", {kKeyA}, 1, {KEY_A, BTN_LEFT}, {}},
        {"releases before presses",
         {kKeyA},
         1,
         {KEY_C, BTN_RIGHT},
         {{Kind::KeyUp, kKeyA, 0},
          {Kind::ButtonUp, 0, 1},
          {Kind::KeyDown, kKeyC, 0},
          {Kind::ButtonDown, 0, 2}}},
        {"a key of no code here", {}, 0, {KEY_DASHBOARD, BTN_SIDE}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        RawKeySet held;
        for (int32 key : test.heldKeys)
            held.set(static_cast<size_t>(key));
        std::bitset<KEY_CNT> down;
        for (uint16 code : test.kernelDown)
            down.set(code);
        std::vector<std::tuple<Kind, int32, int32>> changes;
        for (const DeviceInput& change : DeviceSource::ChangesToReach(held, test.heldButtons, down))
            changes.emplace_back(change.kind, change.key, change.buttons);
        EXPECT_EQ(changes, test.changes);
    }
}

// Keys and buttons passed as records follow the kernel too, or a release
// lost with the records would leave them down on the virtual device.
TEST(DeviceSourceResync, PassedKeysTakeWhatWasPassedToWhatTheKernelHolds) {
    const struct {
        const char* name;
        std::vector<uint16> passedDown;
        std::vector<uint16> kernelDown;
        std::vector<std::pair<uint16, int32>> changes; // code, value
    } cases[] = {
        {"a lost release", {KEY_DASHBOARD}, {}, {{KEY_DASHBOARD, 0}}},
        {"a lost press", {}, {BTN_SIDE}, {{BTN_SIDE, 1}}},
        {"releases before presses",
         {BTN_SIDE},
         {KEY_DASHBOARD},
         {{BTN_SIDE, 0}, {KEY_DASHBOARD, 1}}},
        {"nothing lost", {BTN_SIDE}, {BTN_SIDE}, {}},
        {"keys and buttons with codes of their own", {}, {KEY_A, BTN_LEFT}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::bitset<KEY_CNT> passed, down;
        for (uint16 code : test.passedDown)
            passed.set(code);
        for (uint16 code : test.kernelDown)
            down.set(code);
        std::vector<std::pair<uint16, int32>> changes;
        for (const input_event& change : DeviceSource::PassedChangesToReach(passed, down)) {
            EXPECT_EQ(change.type, EV_KEY);
            changes.emplace_back(change.code, change.value);
        }
        EXPECT_EQ(changes, test.changes);
    }
}

TEST_F(DeviceSourceTest, ARecordSplitOverTwoWritesOfAFifoIsOneEvent) {
    std::string path = MakeFifo("fifo");
    ChildProcess child({INPUT_SERVER, "--filter", TAGGING_TEST_FILTER, "--device", path});
    int fd = OpenFifoWriter(path);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    std::string records = Tap(KEY_C);
    size_t split = records.size() / 2 + 5; // inside the key-up record
    ASSERT_EQ(write(fd, records.data(), split), static_cast<ssize_t>(split));
    ASSERT_TRUE(child.WaitForOutput("\"_KYD\"")) << child.Errors();
    EXPECT_EQ(child.Output().find("\"_KYU\""), std::string::npos);
    ASSERT_EQ(write(fd, records.data() + split, records.size() - split),
              static_cast<ssize_t>(records.size() - split));
    close(fd);
    ASSERT_EQ(child.Finish(), 0) << child.Errors();
    using Keys = std::vector<std::pair<std::string, int32>>;
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(child)), (Keys{{"_KYD", kKeyC}, {"_KYU", kKeyC}}));
    EXPECT_EQ(child.Errors().find("not a whole event record"), std::string::npos) << child.Errors();
}

TEST_F(DeviceSourceTest, DevicesAndTheScriptAskedForAllDeliver) {
    using Keys = std::vector<std::pair<std::string, int32>>;
    const struct {
        const char* name;
        std::vector<std::string> options;
        Keys expected;
    } cases[] = {
        // Standard input is not read unless asked for.
        {"devices only", {}, {{"_KYD", kKeyA}, {"_KYU", kKeyA}, {"_KYD", kKeyB}, {"_KYU", kKeyB}}},
        {"devices and the script",
         {"--events", "-"},
         {{"_KYD", kKeyA},
          {"_KYU", kKeyA},
          {"_KYD", kKeyB},
          {"_KYU", kKeyB},
          {"_KYD", kKeyC},
          {"_KYU", kKeyC}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::string fifo = MakeFifo(std::string("fifo ") + test.name);
        std::vector<std::string> options = {INPUT_SERVER,
                                            "--filter",
                                            TAGGING_TEST_FILTER,
                                            "--device",
                                            WriteFile("file", Tap(KEY_A)),
                                            "--device",
                                            fifo};
        options.insert(options.end(), test.options.begin(), test.options.end());
        ChildProcess child(options);
        // The open FIFO keeps the server running until its script is written.
        int fd = OpenFifoWriter(fifo);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        child.Write("tap c\n");
        std::string records = Tap(KEY_B);
        EXPECT_EQ(write(fd, records.data(), records.size()), static_cast<ssize_t>(records.size()));
        close(fd);
        ASSERT_EQ(child.Finish(), 0) << child.Errors();
        Keys keys = KeyEvents(EventLinesWithoutWhen(child));
        // Each source keeps its own order; between sources there is none.
        auto byKey = [](const auto& a, const auto& b) { return a.second < b.second; };
        std::stable_sort(keys.begin(), keys.end(), byKey);
        Keys expected = test.expected;
        std::stable_sort(expected.begin(), expected.end(), byKey);
        EXPECT_EQ(keys, expected);
    }
}

TEST_F(DeviceSourceTest, AnUnusableDeviceIsRefusedBeforeAnythingRuns) {
    const struct {
        std::string path;
        const char* said;
    } cases[] = {
        {fFolder.Path("missing"), "No such file or directory"},
        {"/dev/null", "not an input event device"},
        {fFolder.Path(), "Is a directory"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // The script is a file: the server may exit before it reads standard input.
        auto child = Run({"--device", test.path, "--events", WriteFile("script", "tap a\n")});
        EXPECT_EQ(fStatus, 1);
        EXPECT_NE(child->Errors().find("cannot read the input device " + test.path),
                  std::string::npos)
            << child->Errors();
        EXPECT_NE(child->Errors().find(test.said), std::string::npos) << child->Errors();
        EXPECT_TRUE(EventLinesWithoutWhen(*child).empty());
    }
}

// What the machine has differs; whatever it is, every device is accounted
// for on standard error, and the script still runs beside them.
TEST(DeviceSourceEveryDevice, SaysWhichDevicesItOpenedAndWhichItSkipped) {
    ChildProcess child(
        {INPUT_SERVER, "--filter", TAGGING_TEST_FILTER, "--devices", "--events", "-"});
    child.Write("tap a\n");
    child.CloseInput();
    ASSERT_TRUE(child.WaitForOutput("\"_KYU\"")) << child.Errors();
    // With devices it runs until stopped; with none it ends on its own, and
    // the signal may then come once its handlers are gone.
    child.Signal(SIGTERM);
    int status = child.Finish();
    EXPECT_TRUE(status == 0 || status == 128 + SIGTERM) << status << child.Errors();
    static const std::regex kAccount(
        "input_server: (reading the input device /dev/input/event[0-9]+|skipped "
        "/dev/input/event[0-9]+: .+|there are no input devices in /dev/input|found no keyboard "
        "or mouse in /dev/input .+)");
    size_t accounts = 0;
    std::istringstream errors(child.Errors());
    for (std::string line; std::getline(errors, line);) {
        if (line.find("/dev/input") == std::string::npos)
            continue;
        EXPECT_TRUE(std::regex_match(line, kAccount)) << line;
        ++accounts;
    }
    EXPECT_GT(accounts, 0u) << child.Errors();
}

// No keyboard or mouse to read: with a folder to watch, the server says so
// and waits for one; without, nothing can come, and it fails rather than
// end as if all went well.
TEST_F(DeviceSourceTest, NoKeyboardOrMouseFoundIsSaidAndFailsWhenNoneCanCome) {
    const std::string empty = fFolder.Path("empty");
    ASSERT_EQ(mkdir(empty.c_str(), 0700), 0);
    const std::string missing = fFolder.Path("missing");
    const std::string hint = "(reading them takes the input group, see docs/desktop-setup.md; or "
                             "name one with --device PATH)";

    ChildProcess waiting({INPUT_SERVER, "--no-filters", "--devices", "--device-folder", empty});
    EXPECT_TRUE(waiting.WaitForErrors("input_server: found no keyboard or mouse in " + empty +
                                      " that this user may read; waiting for one to be plugged "
                                      "in " +
                                      hint + "\n"))
        << waiting.Errors();
    // And it does wait: a device plugged in now is read.
    int writer = OpenFifoWriter(MakeFifo("empty/event0"));
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::string tap = Tap(KEY_A);
    ASSERT_EQ(write(writer, tap.data(), tap.size()), static_cast<ssize_t>(tap.size()));
    EXPECT_TRUE(waiting.WaitForOutput("\"_KYU\"")) << waiting.Errors();
    close(writer);
    waiting.Signal(SIGTERM);
    EXPECT_EQ(waiting.Finish(), 0) << waiting.Errors();

    ChildProcess none({INPUT_SERVER, "--no-filters", "--devices", "--device-folder", missing});
    EXPECT_EQ(none.Finish(), 1);
    EXPECT_NE(none.Errors().find("input_server: found no keyboard or mouse in " + missing +
                                 " that this user may read, and none plugged in later can be "
                                 "seen, since the folder cannot be watched: nothing to read " +
                                 hint + "\n"),
              std::string::npos)
        << none.Errors();

    // A script is something to read: it runs.
    std::unique_ptr<ChildProcess> scripted =
        Run({"--devices", "--device-folder", missing, "--events", "-"}, "tap a\n");
    EXPECT_EQ(fStatus, 0) << scripted->Errors();
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(*scripted)).size(), 2u) << scripted->Errors();
}

// Two servers reading devices through filters would fight over them and
// over the command port: the second says who runs and ends before it reads
// anything. One without filters, or fed a script alone, runs beside it. The
// lock goes with its holder, however that ends.
TEST_F(DeviceSourceTest, OnlyOneServerReadsTheDevicesThroughFilters) {
    using Keys = std::vector<std::pair<std::string, int32>>;
    ChildProcess first({INPUT_SERVER, "--filter", TAGGING_TEST_FILTER, "--device",
                        WriteFile("first", ""), "--events", "-"});
    first.Write("tap a\n");
    ASSERT_TRUE(first.WaitForOutput("\"_KYU\"")) << first.Errors();
    const std::string device = WriteFile("records", Tap(KEY_B));

    std::unique_ptr<ChildProcess> second = Run({"--device", device});
    EXPECT_EQ(fStatus, 1);
    EXPECT_NE(second->Errors().find("input_server: another input server reads the devices "
                                    "through filters already (pid " +
                                    std::to_string(first.Pid()) +
                                    "); two would fight over the devices and the command port: "
                                    "stop it first, or run this one with --no-filters\n"),
              std::string::npos)
        << second->Errors();
    EXPECT_TRUE(EventLinesWithoutWhen(*second).empty()) << "it read the device";

    ChildProcess unfiltered({INPUT_SERVER, "--no-filters", "--device", device});
    EXPECT_EQ(unfiltered.Finish(), 0) << unfiltered.Errors();
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(unfiltered)).size(), 2u) << unfiltered.Errors();
    std::unique_ptr<ChildProcess> scripted = Run({}, "tap c\n");
    EXPECT_EQ(fStatus, 0) << scripted->Errors();

    first.Signal(SIGKILL);
    first.Finish();
    std::unique_ptr<ChildProcess> next = Run({"--device", device});
    EXPECT_EQ(fStatus, 0) << next->Errors();
    EXPECT_EQ(KeyEvents(EventLinesWithoutWhen(*next)), (Keys{{"_KYD", kKeyB}, {"_KYU", kKeyB}}));
}

TEST(DeviceSourceHelp, DocumentsTheDeviceOptions) {
    ChildProcess child({INPUT_SERVER, "--help"});
    ASSERT_EQ(child.Finish(), 0);
    for (const char* option :
         {"--device PATH", "--devices", "--device-folder PATH", "--events FILE"})
        EXPECT_NE(child.Output().find(option), std::string::npos) << option;
}

} // namespace
