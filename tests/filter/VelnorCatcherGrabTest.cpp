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

namespace {

constexpr int32 kTab = 0x26;
constexpr int32 kF1 = 0x02;

// (code, value) of every key record, each of which must be followed by its
// SYN_REPORT.
std::vector<std::pair<int, int>> KeyRecordsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<input_event> records = RecordsOf(bytes);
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

    // Runs the server with one binding under control without shift, once
    // the add-on has loaded it, over records written to the device; answers
    // the virtual device's key records, and the JSON lines in *output.
    Keys Run(int32 key, const BMessage& actuator, const std::string& records,
             std::string* output = nullptr) {
        WriteSettingsInPlace(fHome.Path("velnor_settings"),
                             SettingsWith({HotkeyEntry(key, ControlNotShift(), actuator)}));
        std::string device = MakeFifo("device");
        std::string uinput = WriteFile("uinput", "");
        ChildProcess server({INPUT_SERVER, "--grab", "--json", "--filter", VELNOR_CATCHER,
                             "--device", device, "--uinput", uinput});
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
        return KeyRecordsOf(uinput);
    }

    TempFolder fHome;
};

TEST_F(VelnorCatcherGrabTest, AControlTabBeepLeavesNoTabPressAndPassesEverythingElse) {
    std::string output;
    Keys keys = Run(kTab, ArchiveOf(BeepCommandActuator(0, nullptr)),
                    Key(KEY_LEFTCTRL, 1) + Key(KEY_TAB, 1) + Key(KEY_TAB, 2) + Key(KEY_TAB, 0) +
                        Tap(KEY_Q) + Key(KEY_LEFTCTRL, 0) + Tap(KEY_TAB),
                    &output);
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

// Typed while control is still held from the hotkey: the desktop gets
// control released, each keystroke with exactly its shift (the escape types
// a blank with the right one), and control pressed again.
TEST_F(VelnorCatcherGrabTest, TypingUnderAHeldControlGetsExactlyTheModifiersOfEachKeystroke) {
    Keys keys = Run(kF1, TypingActuator("*InsertString Hi$$rightsh$$"),
                    Key(KEY_LEFTCTRL, 1) + Tap(KEY_F1) + Key(KEY_LEFTCTRL, 0));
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

} // namespace
