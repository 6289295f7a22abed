// The add-on on a grabbed desktop: the real input_server takes a device (a
// FIFO standing in for it) and delivers through its virtual device (a file
// standing in for /dev/uinput), whose records show what the desktop gets.
#include "ChildProcess.h"
#include "DeviceRecords.h"
#include "MapSync.h"
#include "SettingsFiles.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

constexpr int32 kTab = 0x26;
constexpr int32 kF1 = 0x02;
constexpr int32 kF2 = 0x03;
constexpr int32 kF3 = 0x04;

// (code, value) of every key record, each of which must be followed by its
// SYN_REPORT.
std::vector<std::pair<int, int>> KeysOf(const std::vector<input_event>& records) {
    std::vector<std::pair<int, int>> keys;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].type != EV_KEY)
            continue;
        keys.emplace_back(records[i].code, records[i].value);
        EXPECT_TRUE(i + 1 < records.size() && records[i + 1].type == EV_SYN &&
                    records[i + 1].code == SYN_REPORT)
            << "record " << i;
    }
    return keys;
}

BMessage CommandArchive(const char* text) {
    std::unique_ptr<CommandActuator> actuator(CreateCommandActuator(text));
    return ArchiveOf(*actuator);
}

// Control held, shift not.
BMessage ControlNotShift() {
    return ArchiveOf(HasBitsFieldTester(B_CONTROL_KEY, B_SHIFT_KEY));
}

using Keys = std::vector<std::pair<int, int>>;

class VelnorCatcherGrabTest : public testing::Test, protected DeviceFiles {
protected:
    void SetUp() override {
        setenv("HOME", fHome.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fHome.Path().c_str(), 1);
    }

    // Runs the server with these bindings, once the add-on has loaded them,
    // over records written to the device; answers the virtual device's
    // records, and the JSON lines in *output.
    std::vector<input_event> Run(std::initializer_list<BMessage> entries,
                                 const std::string& records, std::string* output = nullptr) {
        WriteSettingsInPlace(fHome.Path("velnor_settings"), SettingsWith(entries));
        std::string device = MakeFifo("device");
        std::string uinput = WriteFile("uinput", "");
        ChildProcess server({INPUT_SERVER, "--grab", "--json", "--screen", "800x600", "--filter",
                             VELNOR_CATCHER, "--device", device, "--uinput", uinput});
        int writer = OpenFifoWriter(device);
        EXPECT_GE(writer, 0) << std::strerror(errno);
        std::string error;
        EXPECT_TRUE(SyncWithMap(&error)) << error << server.Errors();
        EXPECT_EQ(write(writer, records.data(), records.size()),
                  static_cast<ssize_t>(records.size()));
        close(writer);
        EXPECT_EQ(server.Finish(), 0) << server.Errors();
        if (output != nullptr)
            *output = server.Output();
        std::ifstream file(uinput, std::ios::binary);
        return RecordsOf(
            std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }

    TempFolder fHome;
};

TEST_F(VelnorCatcherGrabTest, AControlTabBeepLeavesNoTabPressAndPassesEverythingElse) {
    std::string output;
    Keys keys = KeysOf(
        Run({HotkeyEntry(kTab, ControlNotShift(), ArchiveOf(BeepCommandActuator(0, nullptr)))},
            Key(KEY_LEFTCTRL, 1) + Key(KEY_TAB, 1) + Key(KEY_TAB, 2) + Key(KEY_TAB, 0) +
                Tap(KEY_Q) + Key(KEY_LEFTCTRL, 0) + Tap(KEY_TAB),
            &output));
    // The Tab with control alone held is gone; the one after it passes.
    EXPECT_EQ(keys, (Keys{{KEY_LEFTCTRL, 1},
                          {KEY_Q, 1},
                          {KEY_Q, 0},
                          {KEY_LEFTCTRL, 0},
                          {KEY_TAB, 1},
                          {KEY_TAB, 0}}));
    // The JSON lines kept beside the device show the beeps.
    size_t beeps = 0;
    for (size_t at = output.find("\"BEEP\""); at != std::string::npos;
         at = output.find("\"BEEP\"", at + 1))
        ++beeps;
    EXPECT_EQ(beeps, 2u) << output;
}

// A key beyond the layout is bound by its own code: the bound one is
// swallowed, its neighbour passes to the desktop as it came.
TEST_F(VelnorCatcherGrabTest, ABindingOnVolumeUpRunsAndSwallowsTheKey) {
    constexpr int32 kVolumeUp = 0x8e;
    std::string output;
    Keys keys = KeysOf(Run({HotkeyEntry(kVolumeUp, ArchiveOf(HasBitsFieldTester(0, B_CONTROL_KEY)),
                                        ArchiveOf(BeepCommandActuator(0, nullptr)))},
                           Tap(KEY_VOLUMEUP) + Tap(KEY_VOLUMEDOWN), &output));
    EXPECT_EQ(keys, (Keys{{KEY_VOLUMEDOWN, 1}, {KEY_VOLUMEDOWN, 0}}));
    EXPECT_NE(output.find("\"BEEP\""), std::string::npos) << output;
}

// Typed while control is still held from the hotkey: the desktop gets
// control released, each keystroke with exactly its shift (the escape types
// a blank with the right one), and control pressed again.
TEST_F(VelnorCatcherGrabTest, TypingUnderAHeldControlGetsExactlyTheModifiersOfEachKeystroke) {
    Keys keys = KeysOf(
        Run({HotkeyEntry(kF1, ControlNotShift(), TypingActuator("*InsertString Hi$$rightsh$$"))},
            Key(KEY_LEFTCTRL, 1) + Tap(KEY_F1) + Key(KEY_LEFTCTRL, 0)));
    EXPECT_EQ(keys, (Keys{{KEY_LEFTCTRL, 1},
                          {KEY_LEFTCTRL, 0},
                          {KEY_LEFTSHIFT, 1},
                          {KEY_H, 1},
                          {KEY_H, 0},
                          {KEY_LEFTSHIFT, 0},
                          {KEY_I, 1},
                          {KEY_I, 0},
                          {KEY_RIGHTSHIFT, 1},
                          {KEY_SPACE, 1},
                          {KEY_SPACE, 0},
                          {KEY_RIGHTSHIFT, 0},
                          {KEY_LEFTCTRL, 1},
                          {KEY_LEFTCTRL, 0}}));
}

// A move command's place is where the absolute pointer goes, to the pixel,
// and a button command clicks there.
TEST_F(VelnorCatcherGrabTest, PointerCommandsLandWhereTheySay) {
    std::vector<input_event> records =
        Run({HotkeyEntry(kF2, ControlNotShift(), CommandArchive("*MoveMouseTo 25% 50%")),
             HotkeyEntry(kF3, ControlNotShift(), CommandArchive("*MouseButton"))},
            Key(KEY_LEFTCTRL, 1) + Tap(KEY_F2) + Tap(KEY_F3) + Key(KEY_LEFTCTRL, 0));
    std::vector<std::string> changes;
    for (const input_event& record : records) {
        if (record.type == EV_ABS)
            changes.push_back((record.code == ABS_X ? "x " : "y ") + std::to_string(record.value));
        else if (record.type == EV_KEY)
            changes.push_back("key " + std::to_string(record.code) + " " +
                              std::to_string(record.value));
    }
    // 25% and 50% of the screen's last pixel, 799 and 599, to the nearest.
    EXPECT_EQ(changes, (std::vector<std::string>{"key 29 1", "x 200", "y 300", "key 272 1",
                                                 "key 272 0", "key 29 0"}));
}

} // namespace
