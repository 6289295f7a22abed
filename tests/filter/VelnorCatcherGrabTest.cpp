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

class VelnorCatcherGrabTest : public testing::Test, protected DeviceFiles {
protected:
    void SetUp() override {
        setenv("HOME", fHome.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fHome.Path().c_str(), 1);
    }

    TempFolder fHome;
};

TEST_F(VelnorCatcherGrabTest, AControlTabBeepLeavesNoTabPressAndPassesEverythingElse) {
    WriteSettingsInPlace(
        fHome.Path("velnor_settings"),
        SettingsWith({HotkeyEntry(kTab, ArchiveOf(HasBitsFieldTester(B_CONTROL_KEY, B_SHIFT_KEY)),
                                  ArchiveOf(BeepCommandActuator(0, nullptr)))}));
    std::string device = MakeFifo("device");
    std::string uinput = WriteFile("uinput", "");
    ChildProcess server({INPUT_SERVER, "--grab", "--json", "--filter", VELNOR_CATCHER, "--device",
                         device, "--uinput", uinput});
    int writer = OpenFifoWriter(device);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::string error;
    ASSERT_TRUE(SyncWithMap(&error)) << error << server.Errors();

    std::string records = Key(KEY_LEFTCTRL, 1) + Key(KEY_TAB, 1) + Key(KEY_TAB, 2) +
                          Key(KEY_TAB, 0) + Tap(KEY_Q) + Key(KEY_LEFTCTRL, 0) + Tap(KEY_TAB);
    ASSERT_EQ(write(writer, records.data(), records.size()), static_cast<ssize_t>(records.size()));
    close(writer);
    ASSERT_EQ(server.Finish(), 0) << server.Errors();

    // The Tab with control alone held is gone; the one after it passes.
    using Keys = std::vector<std::pair<int, int>>;
    EXPECT_EQ(KeyRecordsOf(uinput), (Keys{{KEY_LEFTCTRL, 1},
                                          {KEY_Q, 1},
                                          {KEY_Q, 0},
                                          {KEY_LEFTCTRL, 0},
                                          {KEY_TAB, 1},
                                          {KEY_TAB, 0}}));
    // The JSON lines kept beside the device show the beeps.
    size_t beeps = 0;
    for (const std::string& line : server.OutputLines())
        beeps += line.find("\"BEEP\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(beeps, 2u) << server.Output();
}

} // namespace
