// The add-on on a grabbed desktop: the real input_server takes a device (a
// FIFO standing in for it) and delivers through its virtual device (a file
// standing in for /dev/uinput), whose records show what the desktop gets.
#include "ChildProcess.h"
#include "DeviceRecords.h"
#include "LayoutTexts.h"
#include "MapSync.h"
#include "SettingsFiles.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <memory>

namespace {

constexpr int32 kTab = 0x26;
constexpr int32 kF1 = 0x02;
constexpr int32 kF2 = 0x03;
constexpr int32 kF3 = 0x04;
constexpr int32 kF4 = 0x05;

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
    // options go on the server's command line after the others.
    std::vector<input_event> Run(std::initializer_list<BMessage> entries,
                                 const std::string& records, std::string* output = nullptr,
                                 const std::vector<std::string>& options = {}) {
        WriteSettingsInPlace(fHome.Path("velnor_settings"), SettingsWith(entries));
        // Each run its own files, for tests that run the server more than once.
        const std::string run = std::to_string(++fRuns);
        std::string device = MakeFifo("device" + run);
        std::string uinput = WriteFile("uinput" + run, "");
        std::vector<std::string> argv = {INPUT_SERVER, "--grab",   "--json",       "--screen",
                                         "800x600",    "--filter", VELNOR_CATCHER, "--device",
                                         device,       "--uinput", uinput};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildProcess server(argv);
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
    int fRuns = 0;
};

// Any modifiers but control.
BMessage NoControl() {
    return ArchiveOf(HasBitsFieldTester(0, B_CONTROL_KEY));
}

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

// Caps Lock held as control: the desktop gets control and never Caps Lock,
// and when the server ends while Caps Lock is still held, control comes up.
TEST_F(VelnorCatcherGrabTest, CapsLockHeldAsControlIsReleasedWhenTheServerEndsMidHold) {
    constexpr int32 kCapsLock = 0x3b;
    WriteSettingsInPlace(fHome.Path("velnor_settings"),
                         SettingsWith({HotkeyEntry(kCapsLock, ArchiveOf(ConstantFieldTester(true)),
                                                   CommandArchive("*Key LeftControl"))}));
    std::string device = MakeFifo("device");
    std::string uinput = WriteFile("uinput", "");
    ChildProcess server({INPUT_SERVER, "--grab", "--json", "--filter", VELNOR_CATCHER, "--device",
                         device, "--uinput", uinput});
    int writer = OpenFifoWriter(device);
    ASSERT_GE(writer, 0) << std::strerror(errno);
    std::string error;
    ASSERT_TRUE(SyncWithMap(&error)) << error << server.Errors();
    const std::string records = Key(KEY_CAPSLOCK, 1) + Key(KEY_CAPSLOCK, 2) + Tap(KEY_A);
    ASSERT_EQ(write(writer, records.data(), records.size()), static_cast<ssize_t>(records.size()));
    // The release of a is out once its JSON line is.
    ASSERT_TRUE(server.WaitForOutput("\"_KYU\"")) << server.Errors();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.Finish(), 0) << server.Errors();
    close(writer);
    std::ifstream file(uinput, std::ios::binary);
    const Keys keys = KeysOf(RecordsOf(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())));
    EXPECT_EQ(keys, (Keys{{KEY_LEFTCTRL, 1}, {KEY_A, 1}, {KEY_A, 0}, {KEY_LEFTCTRL, 0}}));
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
// and a button command clicks there; the mouse's own motion stays relative
// before and after.
TEST_F(VelnorCatcherGrabTest, PointerCommandsLandWhereTheySay) {
    std::string motion = Record(EV_REL, REL_X, 10) + Record(EV_REL, REL_Y, 5) + Report();
    std::vector<input_event> records =
        Run({HotkeyEntry(kF2, ControlNotShift(), CommandArchive("*MoveMouseTo 25% 50%")),
             HotkeyEntry(kF3, ControlNotShift(), CommandArchive("*MouseButton")),
             HotkeyEntry(kF4, ControlNotShift(), CommandArchive("*MoveMouseTo 0% 0%"))},
            Key(KEY_LEFTCTRL, 1) + Tap(KEY_F4) + Key(KEY_LEFTCTRL, 0) + motion +
                Key(KEY_LEFTCTRL, 1) + Tap(KEY_F2) + Tap(KEY_F3) + Key(KEY_LEFTCTRL, 0) + motion +
                Key(KEY_LEFTCTRL, 1) + Tap(KEY_F2) + Key(KEY_LEFTCTRL, 0));
    std::vector<std::string> changes;
    for (const input_event& record : records) {
        if (record.type == EV_ABS)
            changes.push_back((record.code == ABS_X ? "x " : "y ") + std::to_string(record.value));
        else if (record.type == EV_REL)
            changes.push_back((record.code == REL_X ? "dx " : "dy ") +
                              std::to_string(record.value));
        else if (record.type == EV_KEY)
            changes.push_back("key " + std::to_string(record.code) + " " +
                              std::to_string(record.value));
    }
    // A move to where the input server has its pointer goes there all the
    // same: the desktop's may be elsewhere; and so does one to the
    // absolute device's last place, by a pixel beside it, since the kernel
    // passes only what changed. 25% and 50% of the screen's last pixel,
    // 799 and 599, to the nearest: pixels 200 and 300, each written as its
    // centre, two axis steps a pixel.
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "key 29 1", "x 1", "y 1", "key 29 0", "dx 10", "dy 5", "key 29 1",
                           "x 401", "y 601", "key 272 1", "key 272 0", "key 29 0", "dx 10", "dy 5",
                           "key 29 1", "x 399", "x 401", "y 601", "key 29 0"}));
}

} // namespace

namespace {

// What a desktop with this layout makes of the virtual device's records:
// the text of each key press, through libxkbcommon and the same keymap.
std::string TextTyped(const std::vector<input_event>& records, const char* layout,
                      const char* variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names = {};
    names.layout = layout;
    names.variant = variant;
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    EXPECT_NE(keymap, nullptr) << layout;
    std::string text;
    if (keymap != nullptr) {
        xkb_state* state = xkb_state_new(keymap);
        for (const input_event& record : records) {
            if (record.type != EV_KEY || record.value == 2)
                continue;
            const xkb_keycode_t key = record.code + 8u;
            if (record.value == 1) {
                char utf8[16];
                xkb_state_key_get_utf8(state, key, utf8, sizeof utf8);
                text += utf8;
            }
            xkb_state_update_key(state, key, record.value == 1 ? XKB_KEY_DOWN : XKB_KEY_UP);
        }
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return text;
}

} // namespace

// Typed with the layout's key map, the desktop reads back exactly the text,
// through the third level and shift where the layout puts the characters.
TEST_F(VelnorCatcherGrabTest, EveryLayoutTypesItsOwnCharactersExactly) {
    for (const LayoutText& row : kLayoutTexts) {
        const std::string layout = LayoutArgument(row);
        const std::string command = InsertStringCommand(row.text);
        std::vector<input_event> records =
            Run({HotkeyEntry(kF1, NoControl(), TypingActuator(command.c_str()))}, Tap(KEY_F1),
                nullptr, {"--layout", layout});
        EXPECT_EQ(TextTyped(records, row.layout, row.variant), row.text) << layout;
    }
}

// A character no key types is left out, with no other key in its place,
// and the user is told once; where the layout has a key for it, that key
// types it.
TEST_F(VelnorCatcherGrabTest, ACharacterNoKeyTypesIsLeftOutAndTold) {
    std::string output;
    std::vector<input_event> records = Run(
        {HotkeyEntry(kF1, NoControl(), TypingActuator("*InsertString A\u00e9\U0001f44d\u00e9"))},
        Tap(KEY_F1), &output);
    EXPECT_EQ(KeysOf(records),
              (Keys{{KEY_LEFTSHIFT, 1}, {KEY_A, 1}, {KEY_A, 0}, {KEY_LEFTSHIFT, 0}}));
    size_t alerts = 0;
    for (size_t at = output.find("Velnor Typing"); at != std::string::npos;
         at = output.find("Velnor Typing", at + 1))
        ++alerts;
    EXPECT_EQ(alerts, 2u) << output; // é once, 👍 once
    EXPECT_NE(output.find("types \\\"\u00e9\\\" (U+00E9)"), std::string::npos) << output;

    records =
        Run({HotkeyEntry(kF1, NoControl(), TypingActuator("*InsertString A\u00e9\U0001f44d"))},
            Tap(KEY_F1), &output, {"--layout", "fr"});
    EXPECT_EQ(TextTyped(records, "fr", ""), "A\u00e9");
    EXPECT_NE(output.find("U+1F44D"), std::string::npos) << output;
}

// With the input method's Unicode entry turned on, such a character is
// Ctrl+Shift+U, its hex digits and a blank.
TEST_F(VelnorCatcherGrabTest, UnicodeEntryTypesTheCharactersHexDigits) {
    std::string output;
    Keys keys = KeysOf(Run({HotkeyEntry(kF1, NoControl(), TypingActuator("*InsertString \u20ac"))},
                           Tap(KEY_F1), &output, {"--unicode-entry"}));
    EXPECT_EQ(keys, (Keys{{KEY_LEFTSHIFT, 1},
                          {KEY_LEFTCTRL, 1},
                          {KEY_U, 1},
                          {KEY_U, 0},
                          {KEY_LEFTSHIFT, 0},
                          {KEY_LEFTCTRL, 0},
                          {KEY_2, 1},
                          {KEY_2, 0},
                          {KEY_0, 1},
                          {KEY_0, 0},
                          {KEY_A, 1},
                          {KEY_A, 0},
                          {KEY_C, 1},
                          {KEY_C, 0},
                          {KEY_SPACE, 1},
                          {KEY_SPACE, 0}}));
    EXPECT_EQ(output.find("Velnor Typing"), std::string::npos) << output;
}
