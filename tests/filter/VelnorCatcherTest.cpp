// The add-on end to end: the real input_server loads the built VelnorCatcher
// with a settings file in a temporary home, runs an event script, and its
// output lines show what was swallowed, what passed and what beeped.
#include "../support/CommandWords.h"
#include "../support/StallingApplication.h"
#include "AddOnServer.h"
#include "ChildProcess.h"
#include "CommandPortClient.h"
#include "DeviceRecords.h"
#include "MapSync.h"
#include "SettingsFiles.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <KeyCommandMap.h>
#include <ParseCommandLine.h>

#include <AppDefs.h>
#include <BootPaths.h>
#include <InterfaceDefs.h>
#include <MessageJson.h>
#include <Messenger.h>
#include <Notices.h>

#include "../support/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int32 kTab = 0x26;
constexpr int32 kQ = 0x27;
constexpr char kEventPrefix[] = "{\"event\":";
constexpr char kNoticePrefix[] = "{\"notice\":";

// Control held, shift not.
BMessage ControlNotShift() {
    return ArchiveOf(HasBitsFieldTester(B_CONTROL_KEY, B_SHIFT_KEY));
}

BMessage BeepOn(int32 key) {
    return SettingsWith(
        {HotkeyEntry(key, ControlNotShift(), ArchiveOf(BeepCommandActuator(0, nullptr)))});
}

// One output line: an event or a notice, "when" left out so that two runs
// compare.
struct Line {
    bool notice;
    BMessage message;
    bool operator==(const Line& other) const {
        return notice == other.notice && message == other.message;
    }
};

std::vector<Line> LinesOf(const ChildProcess& child) {
    std::vector<Line> lines;
    for (const std::string& text : child.OutputLines()) {
        if (text.rfind(kEventPrefix, 0) != 0 && text.rfind(kNoticePrefix, 0) != 0)
            continue;
        Line line{false, BMessage()};
        std::string error;
        EXPECT_EQ(BPrivate::MessageFromLine(text, &line.message, &line.notice, &error), B_OK)
            << error << ": " << text;
        line.message.RemoveName("when");
        lines.push_back(line);
    }
    return lines;
}

size_t CountBeeps(const ChildProcess& child) {
    size_t beeps = 0;
    for (const Line& line : LinesOf(child))
        beeps += line.notice && line.message.what == B_NOTICE_BEEP ? 1 : 0;
    return beeps;
}

bool IsKeyEvent(const BMessage& message, int32 key) {
    int32 found = -1;
    return (message.what == B_KEY_DOWN || message.what == B_KEY_UP) &&
           message.FindInt32("key", &found) == B_OK && found == key;
}

class VelnorCatcherTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    }

    std::vector<Line> RunScript(const std::string& script) {
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        server->Write(script);
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        return LinesOf(*server);
    }

    // Sends the raw event "MRK<n>" and waits until it comes out, so that
    // everything written before has been filtered.
    void RoundTrip(ChildProcess& server) {
        std::string code = "M" + std::to_string(100 + markers++);
        server.Write("event {\"what\": \"" + code + "\"}\n");
        ASSERT_TRUE(server.WaitForOutput("\"" + code + "\"")) << server.Errors();
    }

    // Taps the key, with control held, until the add-on's new bindings make
    // it beep: the watch delivers a change soon, but when is up to the
    // platform.
    void TapUntilBeeps(ChildProcess& server, const char* key, size_t beeps) {
        for (int attempt = 0; attempt < 400 && CountBeeps(server) < beeps; attempt++) {
            server.Write(std::string("tap ") + key + "\nsleep 20\n");
            RoundTrip(server);
        }
        ASSERT_EQ(CountBeeps(server), beeps) << "tap " << key << ": " << server.Errors();
    }

    std::string settingsPath() const { return home.Path("velnor_settings"); }

    TempFolder home;
    int markers = 0;
};

constexpr char kScript[] = "down LeftControl\n"
                           "down Tab\n"     // bound: beeps, swallowed
                           "repeat Tab 2\n" // two more beeps, swallowed
                           "up Tab\n"       // swallowed
                           "tap q\n"        // another key passes
                           "down LeftShift\n"
                           "tap Tab\n" // control and shift: the condition fails
                           "up LeftShift\n"
                           "up LeftControl\n"
                           "tap Tab\n" // no control: passes
                           "move 40 30\n"
                           "click\n";

TEST_F(VelnorCatcherTest, TheBoundKeySwallowsAndBeepsWhileEverythingElsePassesUnchanged) {
    WriteSettingsInPlace(settingsPath(), SettingsWith({}));
    std::vector<Line> unbound = RunScript(kScript);
    WriteSettingsInPlace(settingsPath(), BeepOn(kTab));
    std::vector<Line> bound = RunScript(kScript);

    // Without a binding every event passes: the bound run must show the same
    // lines, save that the three Tab presses and the release made while
    // control alone was held are replaced by one beep per press.
    std::vector<Line> expected;
    int controlTabs = 0;
    bool controlOnly = false;
    for (const Line& line : unbound) {
        ASSERT_FALSE(line.notice);
        int32 modifiers = 0;
        line.message.FindInt32("modifiers", &modifiers);
        controlOnly = (modifiers & B_CONTROL_KEY) != 0 && (modifiers & B_SHIFT_KEY) == 0;
        if (IsKeyEvent(line.message, kTab) && controlOnly) {
            controlTabs++;
            if (line.message.what == B_KEY_DOWN)
                expected.push_back(Line{true, BMessage(B_NOTICE_BEEP)});
            continue;
        }
        expected.push_back(line);
    }
    EXPECT_EQ(controlTabs, 4);
    EXPECT_EQ(bound.size(), expected.size());
    EXPECT_TRUE(bound == expected);

    size_t modifiersChanged = 0;
    size_t pointerEvents = 0;
    for (const Line& line : bound) {
        modifiersChanged += line.message.what == B_MODIFIERS_CHANGED ? 1 : 0;
        pointerEvents += line.message.what == B_MOUSE_MOVED || line.message.what == B_MOUSE_DOWN ||
                                 line.message.what == B_MOUSE_UP
                             ? 1
                             : 0;
    }
    EXPECT_EQ(modifiersChanged, 4u);
    EXPECT_EQ(pointerEvents, 3u);
}

// Written at once, before the add-on could have read its settings: the
// input server reads no input until the add-on's start is done, so the
// first key already meets the binding, run after run. Bindings for other
// keys make the first read take long enough that a key read before it
// would surely meet no table.
TEST_F(VelnorCatcherTest, TheFirstKeysOfAScriptWrittenAtOnceMeetTheBindings) {
    BMessage settings = BeepOn(kTab);
    BMessage other = HotkeyEntry(kQ, ControlNotShift(), ArchiveOf(BeepCommandActuator(0, nullptr)));
    for (int i = 0; i < 300; i++)
        settings.AddMessage("spec", &other);
    WriteSettingsInPlace(settingsPath(), settings);
    for (int run = 0; run < 5; run++) {
        ChildProcess server({INPUT_SERVER, "--filter", VELNOR_CATCHER});
        server.Write("down LeftControl\ntap Tab\nup LeftControl\n");
        ASSERT_EQ(server.Finish(), 0) << server.Errors();
        EXPECT_EQ(CountBeeps(server), 1u) << "run " << run << ":\n" << server.Output();
    }
}

TEST_F(VelnorCatcherTest, RewritingTheSettingsChangesTheBindingsWhileItRuns) {
    WriteSettingsInPlace(settingsPath(), BeepOn(kTab));
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    server->Write("down LeftControl\ntap Tab\n");
    RoundTrip(*server);
    ASSERT_EQ(CountBeeps(*server), 1u);

    WriteSettingsInPlace(settingsPath(), BeepOn(kQ));
    // The watch delivers the change soon, but when is up to the platform.
    size_t beeps = 1;
    for (int attempt = 0; attempt < 200 && beeps == 1; attempt++) {
        server->Write("tap q\nsleep 20\n");
        RoundTrip(*server);
        beeps = CountBeeps(*server);
    }
    ASSERT_EQ(beeps, 2u);
    server->Write("tap Tab\n");
    RoundTrip(*server);
    EXPECT_EQ(CountBeeps(*server), 2u);

    // A file that does not unflatten leaves the bindings as they are.
    WriteBytesInPlace(settingsPath(), "not a settings file");
    std::string error;
    for (int barrier = 0; barrier < 3; barrier++)
        ASSERT_TRUE(SyncWithMap(&error)) << error;
    server->Write("tap q\n");
    RoundTrip(*server);
    EXPECT_EQ(CountBeeps(*server), 3u);

    server->Write("up LeftControl\n");
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

// Writes the settings under another name in the same folder and renames
// them over the path, as careful writers do.
void ReplaceSettings(const std::string& path, const BMessage& settings) {
    const std::string temporary = path + ".new";
    WriteSettingsInPlace(temporary, settings);
    ASSERT_EQ(rename(temporary.c_str(), path.c_str()), 0) << path;
}

TEST_F(VelnorCatcherTest, AFileCreatedLaterOrRenamedOverIsFollowedAndSoAreLaterWrites) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    server->Write("down LeftControl\ntap Tab\n");
    RoundTrip(*server);
    ASSERT_EQ(CountBeeps(*server), 0u);

    WriteSettingsInPlace(settingsPath(), BeepOn(kTab));
    TapUntilBeeps(*server, "Tab", 1);
    ReplaceSettings(settingsPath(), BeepOn(kQ));
    TapUntilBeeps(*server, "q", 2);
    ReplaceSettings(settingsPath(), BeepOn(kTab));
    TapUntilBeeps(*server, "Tab", 3);
    WriteSettingsInPlace(settingsPath(), BeepOn(kQ));
    TapUntilBeeps(*server, "q", 4);

    server->Write("up LeftControl\n");
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

TEST_F(VelnorCatcherTest, ASettingsFolderMadeLaterIsFollowedDownToTheFile) {
    const std::string config = home.Path("made/later");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    server->Write("down LeftControl\ntap Tab\n");
    RoundTrip(*server);
    ASSERT_EQ(CountBeeps(*server), 0u);

    // Both folders at once, as mkdir -p makes them, then the file.
    std::filesystem::create_directories(config);
    WriteSettingsInPlace(config + "/velnor_settings", BeepOn(kTab));
    TapUntilBeeps(*server, "Tab", 1);

    server->Write("up LeftControl\n");
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

TEST_F(VelnorCatcherTest, ASettingsLinkIsFollowedToItsTargetAndToANewTarget) {
    const std::string dotfiles = home.Path("dotfiles");
    ASSERT_EQ(mkdir(dotfiles.c_str(), 0700), 0);
    const std::string target = dotfiles + "/velnor_settings";
    WriteSettingsInPlace(target, BeepOn(kTab));
    ASSERT_EQ(symlink("dotfiles/velnor_settings", settingsPath().c_str()), 0);

    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    server->Write("down LeftControl\n");
    TapUntilBeeps(*server, "Tab", 1);
    WriteSettingsInPlace(target, BeepOn(kQ));
    TapUntilBeeps(*server, "q", 2);
    ReplaceSettings(target, BeepOn(kTab));
    TapUntilBeeps(*server, "Tab", 3);

    // The link itself replaced by one to another file.
    const std::string other = dotfiles + "/other_settings";
    WriteSettingsInPlace(other, BeepOn(kQ));
    const std::string newLink = settingsPath() + ".link";
    ASSERT_EQ(symlink("dotfiles/other_settings", newLink.c_str()), 0);
    ASSERT_EQ(rename(newLink.c_str(), settingsPath().c_str()), 0);
    TapUntilBeeps(*server, "q", 4);

    server->Write("up LeftControl\n");
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

TEST_F(VelnorCatcherTest, ABindingAddedWithTheSettingsToolTakesEffectWhileItRuns) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    server->Write("down LeftControl\ntap Tab\n");
    RoundTrip(*server);
    ASSERT_EQ(CountBeeps(*server), 0u);

    ChildProcess tool({SETTINGS_TOOL, "add", "Tab control !shift = *Beep"});
    ASSERT_EQ(tool.Finish(), 0) << tool.Errors();
    TapUntilBeeps(*server, "Tab", 1);
    ChildProcess second({SETTINGS_TOOL, "add", "q control = *Beep"});
    ASSERT_EQ(second.Finish(), 0) << second.Errors();
    TapUntilBeeps(*server, "q", 2);
    // Shift is forbidden for Tab, not for q.
    server->Write("down LeftShift\ntap Tab\ntap q\nup LeftShift\n");
    RoundTrip(*server);
    EXPECT_EQ(CountBeeps(*server), 3u);

    server->Write("up LeftControl\n");
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

TEST_F(VelnorCatcherTest, StoppingQuitsCleanlyAtTheEndOfInputAndOnSigterm) {
    WriteSettingsInPlace(settingsPath(), BeepOn(kTab));
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "end of input");
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        server->Write("down LeftControl\ntap Tab\nmove 5 5\n");
        RoundTrip(*server);
        EXPECT_EQ(CountBeeps(*server), 1u);
        if (bySignal)
            server->Signal(SIGTERM);
        // Under the address sanitizer a leak makes the exit status non-zero.
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        EXPECT_EQ(server->Errors().find("Sanitizer"), std::string::npos) << server->Errors();
    }
}

TEST_F(VelnorCatcherTest, ACommandFromAnotherProcessRunsAtOnceWhereThePointerIs) {
    WriteSettingsInPlace(settingsPath(), SettingsWith({}));
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    server->Write("move 10 20\n");
    RoundTrip(*server);

    // What a client does: take the mailbox, have it put back, submit.
    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    BMessenger target;
    std::string error;
    ASSERT_TRUE(TakeMailbox(port, &target, &error)) << error;
    EXPECT_FALSE(target.IsTargetLocal());
    BMessage beep = ArchiveOf(BeepCommandActuator(0, nullptr));
    BMessage request(EXECUTE_ACTUATOR);
    request.AddMessage("act", &beep);
    ASSERT_EQ(target.SendMessage(&request), B_OK);

    // No further input: the pointer move the map asks for carries it.
    ASSERT_TRUE(server->WaitForOutput("BEEP")) << server->Output() << server->Errors();
    EXPECT_GT(port_buffer_size_etc(port, B_TIMEOUT, 5000000), 0);
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    std::vector<BPoint> moves;
    for (const Line& line : LinesOf(*server)) {
        BPoint where;
        if (line.message.what == B_MOUSE_MOVED && line.message.FindPoint("where", &where) == B_OK)
            moves.push_back(where);
    }
    EXPECT_EQ(moves, (std::vector<BPoint>{BPoint(10, 20), BPoint(10, 20)}));
}

TEST_F(VelnorCatcherTest, TheDocumentedFirstBindingBeeps) {
    std::ifstream example(FIXTURES "/first-binding.json");
    ASSERT_TRUE(example.good());
    std::stringstream json;
    json << example.rdbuf();
    BMessage settings;
    std::string error;
    ASSERT_EQ(BPrivate::MessageFromJson(json.str(), &settings, &error), B_OK) << error;
    EXPECT_EQ(settings, BeepOn(kTab));
    WriteSettingsInPlace(settingsPath(), settings);

    std::vector<Line> lines = RunScript("down LeftControl\ntap Tab\nup LeftControl\n");
    size_t beeps = 0;
    for (const Line& line : lines) {
        EXPECT_FALSE(IsKeyEvent(line.message, kTab));
        beeps += line.notice && line.message.what == B_NOTICE_BEEP ? 1 : 0;
    }
    EXPECT_EQ(beeps, 1u);
}

// What a synthesized keystroke event carries, "states" as the keys held.
struct Keystroke {
    uint32 what;
    int32 key;
    int32 modifiers;
    std::vector<int32> keysDown;
    int32 rawChar;
    std::string bytes;
    std::string byteValues;
    bool operator==(const Keystroke&) const = default;
};

Keystroke KeystrokeOf(const BMessage& event) {
    Keystroke keystroke{event.what, -1, -1, {}, -1, "<none>", ""};
    event.FindInt32("key", &keystroke.key);
    event.FindInt32("modifiers", &keystroke.modifiers);
    event.FindInt32("raw_char", &keystroke.rawChar);
    const void* states = nullptr;
    ssize_t size = 0;
    if (event.FindData("states", B_UINT8_TYPE, &states, &size) == B_OK && size == 16) {
        for (int32 key = 0; key < 128; key++) {
            if ((static_cast<const uint8*>(states)[key / 8] & (0x80 >> (key % 8))) != 0)
                keystroke.keysDown.push_back(key);
        }
    }
    const char* bytes = nullptr;
    if (event.FindString("bytes", &bytes) == B_OK)
        keystroke.bytes = bytes;
    int8 byte = 0;
    for (int32 i = 0; event.FindInt8("byte", i, &byte) == B_OK; i++)
        keystroke.byteValues += static_cast<char>(byte);
    return keystroke;
}

TEST_F(VelnorCatcherTest, ATypingHotkeyReplacesItsKeyDownWithTheKeystrokesAndSwallowsItsKeyUp) {
    WriteSettingsInPlace(
        settingsPath(),
        SettingsWith(
            {HotkeyEntry(kTab, ControlNotShift(), TypingActuator("*InsertString hi there!")),
             HotkeyEntry(kQ, ControlNotShift(), TypingActuator("*InsertString Grüße 👍"))}));
    std::vector<Keystroke> typed;
    for (const Line& line : RunScript("down LeftControl\ntap Tab\ntap q\nup LeftControl\n")) {
        if (line.message.what == B_KEY_DOWN || line.message.what == B_KEY_UP)
            typed.push_back(KeystrokeOf(line.message));
    }

    // The built-in layout's keys; shift is typed with the left shift key.
    constexpr int32 kLeftShift = 0x4b;
    constexpr int32 kSpace = 0x5e;
    const struct {
        int32 key;
        bool shifted;
        const char* text;
    } kHiThere[] = {{0x41, false, "h"}, {0x2e, false, "i"}, {kSpace, false, " "},
                    {0x2b, false, "t"}, {0x41, false, "h"}, {0x29, false, "e"},
                    {0x2a, false, "r"}, {0x29, false, "e"}, {0x12, true, "!"}};
    std::vector<Keystroke> expected;
    for (const auto& key : kHiThere) {
        std::vector<int32> keysDown{key.key};
        if (key.shifted)
            keysDown.push_back(kLeftShift);
        for (uint32 what : {B_KEY_DOWN, B_KEY_UP}) {
            expected.push_back(Keystroke{what, key.key, key.shifted ? 0x101 : 0, keysDown,
                                         key.text[0], key.text, key.text});
        }
    }
    ASSERT_GE(typed.size(), expected.size());
    EXPECT_EQ(std::vector<Keystroke>(typed.begin(), typed.begin() + long(expected.size())),
              expected);

    // The second hotkey's events, in pairs, give back its text exactly.
    std::string joined;
    size_t pairs = 0;
    for (size_t i = expected.size(); i + 1 < typed.size(); i += 2) {
        EXPECT_EQ(typed[i].what, B_KEY_DOWN);
        Keystroke up = typed[i + 1];
        EXPECT_EQ(up.what, B_KEY_UP);
        up.what = B_KEY_DOWN;
        EXPECT_EQ(up, typed[i]);
        EXPECT_EQ(typed[i].byteValues, typed[i].bytes);
        joined += typed[i].bytes;
        pairs++;
    }
    EXPECT_EQ(joined, "Grüße 👍");
    EXPECT_EQ(pairs, 7u);
    EXPECT_EQ(typed.size(), expected.size() + 2 * pairs);
}

// Keys from a device while a hotkey types a long text.
class VelnorCatcherDeviceTest : public VelnorCatcherTest, protected DeviceFiles {};

TEST_F(VelnorCatcherDeviceTest, AKeyPressedWhileALongTextIsTypedIsNotHeldUpUntilItsEnd) {
    constexpr int32 kA = 0x3c;
    constexpr size_t kLetters = 4000;
    const std::string typing = "*InsertString " + std::string(kLetters, 'a');
    WriteSettingsInPlace(
        settingsPath(),
        SettingsWith({HotkeyEntry(kTab, ControlNotShift(), TypingActuator(typing.c_str()))}));
    const std::string fifo = MakeFifo("keyboard");
    std::unique_ptr<ChildProcess> server = StartAddOnServer({"--device", fifo, "--events", "-"});
    const int device = OpenFifoWriter(fifo);
    ASSERT_GE(device, 0) << std::strerror(errno);
    server->Write("down LeftControl\ntap Tab\n");
    // The first letters are out, and the rest waits on the test's reading.
    ASSERT_TRUE(server->WaitForOutput("\"bytes\":{\"type\":\"string\",\"values\":[\"a\"]}"))
        << server->Errors();
    const std::string tap = Tap(KEY_Q);
    ASSERT_EQ(write(device, tap.data(), tap.size()), ssize_t(tap.size()));
    close(device);
    server->Write("up LeftControl\n");
    server->CloseInput();
    ASSERT_EQ(server->Finish(), 0) << server->Errors();

    std::vector<Line> lines = LinesOf(*server);
    auto isKeyDown = [](int32 key) {
        return [key](const Line& line) {
            return !line.notice && line.message.what == B_KEY_DOWN && IsKeyEvent(line.message, key);
        };
    };
    auto q = std::find_if(lines.begin(), lines.end(), isKeyDown(kQ));
    ASSERT_NE(q, lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isKeyDown(kA)), long(kLetters));
    // The key went out between two slices of the text, not after its end.
    EXPECT_GT(std::count_if(q, lines.end(), isKeyDown(kA)), long(kLetters / 2));
}

TEST_F(VelnorCatcherTest, TheAddOnExportsItsEntryPointAndNothingElse) {
    ChildProcess nm({"/usr/bin/nm", "-D", "--defined-only", VELNOR_CATCHER});
    ASSERT_EQ(nm.Finish(), 0) << nm.Errors();
    std::vector<std::string> symbols;
    for (const std::string& line : nm.OutputLines()) {
        size_t name = line.rfind(' ');
        ASSERT_NE(name, std::string::npos) << line;
        symbols.push_back(line.substr(line.size() > 2 ? name - 1 : 0));
    }
    EXPECT_EQ(symbols, std::vector<std::string>{"T instantiate_input_filter"});
}

// Pointer and message hotkeys: F1 to F12 are raw key codes 0x02 to 0x0d.
constexpr int32 kF1 = 0x02;
using Clock = std::chrono::steady_clock;
constexpr char kViewer[] = "application/x-vnd.velnor-test-viewer";

BMessage Always() {
    return ArchiveOf(ConstantFieldTester(true));
}

template <typename Actuator> BMessage ArchiveFrom(Words words) {
    return ArchiveOf(Actuator(words.Count(), words.Argv()));
}

// The message a send-message command carries, from its archive.
BMessage SentBy(const BMessage& archive) {
    BMessage sent;
    EXPECT_EQ(archive.FindMessage("sendmsg", &sent), B_OK);
    return sent;
}

// The dump velnor-app prints of a message it receives.
std::string DumpOf(const BMessage& message) {
    testing::internal::CaptureStdout();
    message.PrintToStream();
    return testing::internal::GetCapturedStdout();
}

BMessage TheMissingTargetAlert() {
    BMessage alert(B_NOTICE_ALERT);
    alert.AddString("title", "Velnor SendMessage Error");
    alert.AddString("text", "SendMessage:  Target App Signature not specified");
    alert.AddString("buttons", "Okay");
    return alert;
}

std::vector<BMessage> NoticesOf(const ChildProcess& server) {
    std::vector<BMessage> notices;
    for (const Line& line : LinesOf(server)) {
        if (line.notice)
            notices.push_back(line.message);
    }
    return notices;
}

std::unique_ptr<ChildProcess> StartViewer(const char* signature) {
    auto viewer = std::make_unique<ChildProcess>(std::vector<std::string>{
        std::string(std::getenv("VELNOR_BUILD_DIR")) + "/bin/velnor-app", signature});
    // Hotkeys can reach it once its signature is registered.
    Clock::time_point deadline = Clock::now() + ChildProcess::kDeadline;
    while (Clock::now() < deadline) {
        status_t status = B_ERROR;
        BMessenger messenger(signature, -1, &status);
        if (status == B_OK)
            return viewer;
        snooze(10000);
    }
    ADD_FAILURE() << "velnor-app did not register " << signature;
    return viewer;
}

TEST_F(VelnorCatcherTest, PointerHotkeysMoveFromWhereTheyLeftThePointerAndClickThere) {
    WriteSettingsInPlace(
        settingsPath(),
        SettingsWith(
            {HotkeyEntry(kF1, Always(),
                         ArchiveFrom<MoveMouseToCommandActuator>({"*MoveMouseTo", "50%", "50%"})),
             HotkeyEntry(kF1 + 1, Always(),
                         ArchiveFrom<MoveMouseByCommandActuator>({"*MoveMouse", "10", "-5"})),
             HotkeyEntry(kF1 + 2, Always(),
                         ArchiveFrom<MouseButtonCommandActuator>({"*MouseButton"}))}));
    const struct {
        const char* screen;
        BPoint centre;
    } screens[] = {
        {"1024x768", BPoint(511.5f, 383.5f)},
        {"800x600", BPoint(399.5f, 299.5f)},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.screen);
        std::unique_ptr<ChildProcess> server = StartAddOnServer({"--screen", screen.screen});
        server->Write("move 100 100\ntap F1\ntap F2\ntap F3\n");
        ASSERT_EQ(server->Finish(), 0) << server->Errors();

        // The keys themselves never come out; what the commands made does.
        const BPoint moved = screen.centre + BPoint(10, -5);
        std::vector<Line> expected;
        BMessage line(B_MOUSE_MOVED);
        line.AddPoint("where", BPoint(100, 100));
        line.AddInt32("buttons", 0);
        line.AddInt32("modifiers", 0);
        expected.push_back(Line{false, line});
        for (BPoint where : {screen.centre, moved}) {
            line.MakeEmpty();
            line.what = B_MOUSE_MOVED;
            line.AddPoint("where", where);
            line.AddInt32("buttons", 1);
            expected.push_back(Line{false, line});
        }
        line.what = B_MOUSE_DOWN;
        expected.push_back(Line{false, line});
        line.what = B_MOUSE_UP;
        line.RemoveName("buttons");
        expected.push_back(Line{false, line});
        std::vector<Line> lines = LinesOf(*server);
        ASSERT_EQ(lines.size(), expected.size()) << server->Output();
        EXPECT_TRUE(lines == expected) << server->Output();
    }
}

TEST_F(VelnorCatcherTest, SendMessageHotkeysReachTheRunningTargetAloneAndAlertWithoutOne) {
    const BMessage everyType = ArchiveFrom<SendMessageCommandActuator>(
        {"*SendMessage", kViewer, "'abcd'", "verbose", "name=Hello World", "b:int8=300",
         "c:int16=-9", "count:int32=-7", "big:int64=42", "on:bool=True", "ratio:float=0.5",
         "d:double=2.25", "origin:point=10,20", "frame:rect=0,0,99,49", "url=a:b"});
    const BMessage marker =
        ArchiveFrom<SendMessageCommandActuator>({"*SendMessage", kViewer, "'mark'"});
    WriteSettingsInPlace(
        settingsPath(),
        SettingsWith({HotkeyEntry(kF1, Always(), everyType),
                      HotkeyEntry(kF1 + 1, Always(),
                                  ArchiveFrom<SendMessageCommandActuator>(
                                      {"*SendMessage", "application/x-vnd.velnor-nobody", "1"})),
                      HotkeyEntry(kF1 + 2, Always(),
                                  ArchiveFrom<SendMessageCommandActuator>({"*SendMessage"})),
                      HotkeyEntry(kF1 + 3, Always(), marker)}));
    std::unique_ptr<ChildProcess> viewer = StartViewer(kViewer);
    std::unique_ptr<ChildProcess> server = StartAddOnServer({"--screen", "1024x768"});

    // The executor runs one request after the other, so once the marker
    // has arrived the two before it have been dealt with.
    server->Write("tap F1\ntap F2\ntap F4\n");
    ASSERT_TRUE(viewer->WaitForOutput("'mark'")) << viewer->Output() << server->Errors();
    EXPECT_EQ(viewer->Output(), DumpOf(SentBy(everyType)) + DumpOf(SentBy(marker)));
    RoundTrip(*server);
    EXPECT_TRUE(NoticesOf(*server).empty()) << server->Output();

    server->Write("tap F3\n");
    ASSERT_TRUE(server->WaitForOutput("ALRT")) << server->Output() << server->Errors();
    EXPECT_EQ(NoticesOf(*server), std::vector<BMessage>{TheMissingTargetAlert()});
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    for (const Line& line : LinesOf(*server))
        EXPECT_TRUE(line.notice || !IsKeyEvent(line.message, kF1 + 2)) << "a key passed";
}

TEST_F(VelnorCatcherTest, ATargetThatStopsReadingHoldsUpLaterCommandsByTheBoundedWaitOnly) {
    StallingApplication stalled("application/x-vnd.velnor-stalled");
    ASSERT_TRUE(stalled.Registered());
    ASSERT_TRUE(stalled.Stall());
    const int queued = stalled.FillQueue('fill');
    ASSERT_GT(queued, 0);

    const BMessage next = ArchiveFrom<SendMessageCommandActuator>(
        {"*SendMessage", kViewer, "'next'", "after=the stalled one"});
    WriteSettingsInPlace(
        settingsPath(),
        SettingsWith(
            {HotkeyEntry(kF1, Always(),
                         ArchiveFrom<SendMessageCommandActuator>(
                             {"*SendMessage", "application/x-vnd.velnor-stalled", "'lost'"})),
             HotkeyEntry(kF1 + 1, Always(), next),
             HotkeyEntry(kF1 + 2, Always(),
                         ArchiveFrom<SendMessageCommandActuator>({"*SendMessage"}))}));
    std::unique_ptr<ChildProcess> viewer = StartViewer(kViewer);
    std::unique_ptr<ChildProcess> server = StartAddOnServer({"--screen", "1024x768"});

    // Each send to the stalled target waits its second and gives up; the
    // commands of the keys after it then run, every one of them.
    const Clock::time_point start = Clock::now();
    server->Write("tap F1\ntap F1\ntap F2\ntap F3\n");
    ASSERT_TRUE(viewer->WaitForOutput("'next'")) << server->Errors();
    ASSERT_TRUE(server->WaitForOutput("ALRT")) << server->Errors();
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(2));
    // Much less than the deadline, which is what waiting for good would hit;
    // the rest is slack for a loaded machine.
    EXPECT_LT(waited, std::chrono::seconds(2 + 15));
    EXPECT_EQ(viewer->Output(), DumpOf(SentBy(next)));
    EXPECT_EQ(NoticesOf(*server), std::vector<BMessage>{TheMissingTargetAlert()});

    // Reading again, the target finds what was queued before and neither
    // of the two messages that found no room.
    std::vector<uint32> codes = stalled.ResumeAndCatchUp();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32('fill')), queued);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), uint32('lost')), 0);
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

// Launch hotkeys, with a private desktop whose associations sit beside the
// settings file.
class VelnorCatcherLaunchTest : public VelnorCatcherTest {
protected:
    using Args = std::vector<std::string>;

    void SetUp() override {
        VelnorCatcherTest::SetUp();
        desktop = std::make_unique<PrivateDesktop>(home.Path());
    }

    // The archive of the command that the text makes.
    static BMessage ArchiveFor(const std::string& text) {
        std::unique_ptr<CommandActuator> actuator(CreateCommandActuator(text.c_str()));
        return ArchiveOf(*actuator);
    }

    static BMessage Bindings(std::initializer_list<std::pair<int32, BMessage>> bindings) {
        BMessage settings;
        for (const auto& [key, archive] : bindings) {
            BMessage entry = HotkeyEntry(key, ControlNotShift(), archive);
            settings.AddMessage("spec", &entry);
        }
        return settings;
    }

    // The launches and alerts in the output, in order, one line each.
    static Args LaunchesAndAlerts(const ChildProcess& server) {
        Args shown;
        for (const Line& line : LinesOf(server)) {
            const char* text = nullptr;
            std::string description;
            if (line.message.what == B_NOTICE_LAUNCH) {
                line.message.FindString("path", &text);
                description = "launch " + std::filesystem::canonical(text).string();
                for (int32 i = 0; line.message.FindString("args", i, &text) == B_OK; i++)
                    description += std::string(" [") + text + "]";
            } else if (line.message.what == B_NOTICE_ALERT) {
                line.message.FindString("title", &text);
                description = std::string("alert ") + text;
                line.message.FindString("text", &text);
                description += std::string(": ") + text;
                for (int32 i = 0; line.message.FindString("buttons", i, &text) == B_OK; i++)
                    description += std::string(" [") + text + "]";
            } else {
                continue;
            }
            shown.push_back(description);
        }
        return shown;
    }

    static std::string Canonical(const std::string& path) {
        return std::filesystem::canonical(path).string();
    }

    std::unique_ptr<PrivateDesktop> desktop;
};

TEST_F(VelnorCatcherLaunchTest, AHotkeyStartsItsProgramWithExactlyItsWordsOnKeyDown) {
    const std::string recorder = ArgvRecord::RecorderPath();
    const std::string record = desktop->NextRecord();
    WriteSettingsInPlace(
        settingsPath(),
        Bindings({{kTab, ArchiveFor("\"" + recorder +
                                    "\" \"two  words\" \\\"q\\\" $HOME a;b back\\\\slash "
                                    "'single' M\xc3\xbasica")},
                  {kQ, ArchiveFor(recorder + " barrier")}}));
    std::unique_ptr<ChildProcess> server = StartAddOnServer();

    server->Write("down LeftControl\ndown Tab\n");
    EXPECT_EQ(PrivateDesktop::Received(record), (Args{"two  words", "\"q\"", "$HOME", "a;b",
                                                      "back\\slash", "'single'", "M\xc3\xbasica"}))
        << server->Errors();
    std::filesystem::remove(record);

    // The executor takes requests in order, so once the next hotkey's
    // program has started, a launch for the key-up would have shown.
    server->Write("up Tab\ntap q\nup LeftControl\n");
    EXPECT_EQ(PrivateDesktop::Received(record), Args{"barrier"});
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    EXPECT_EQ(LaunchesAndAlerts(*server).size(), 2u);
    for (const Line& line : LinesOf(*server)) {
        EXPECT_FALSE(IsKeyEvent(line.message, kTab));
        EXPECT_FALSE(IsKeyEvent(line.message, kQ));
    }
}

TEST_F(VelnorCatcherLaunchTest, LaunchesAskedForByTheLastKeysOfAScriptStillHappen) {
    // Twenty launches for one key leave the executor busy after the script
    // has ended; the input server must not end the add-on under them.
    constexpr int kLaunches = 20;
    BMessage settings;
    for (int i = 0; i < kLaunches; i++) {
        BMessage entry =
            HotkeyEntry(kTab, ControlNotShift(), ArchiveFor("/bin/true " + std::to_string(i)));
        settings.AddMessage("spec", &entry);
    }
    WriteSettingsInPlace(settingsPath(), settings);
    std::unique_ptr<ChildProcess> server = StartAddOnServer();

    server->Write("down LeftControl\ntap Tab\nup LeftControl\n");
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    Args expected;
    for (int i = 0; i < kLaunches; i++)
        expected.push_back("launch " + Canonical("/bin/true") + " [" + std::to_string(i) + "]");
    EXPECT_EQ(LaunchesAndAlerts(*server), expected);
}

TEST_F(VelnorCatcherLaunchTest, DocumentsFoldersHandlersAndFailures) {
    const std::string document = desktop->Path("my doc.vtest");
    desktop->Write("my doc.vtest", "document");
    const std::string folder = desktop->Path("a \"folder\"; $x M\xc3\xbasica");
    std::filesystem::create_directory(folder);
    const std::string missing = desktop->Path("no such program");
    BString folderText(folder.c_str());
    DoStandardEscapes(folderText);
    const std::string record = desktop->NextRecord();
    WriteSettingsInPlace(
        settingsPath(), Bindings({{0x02, ArchiveFor("\"" + document + "\"")},
                                  {0x03, ArchiveFor(std::string(folderText.String()) + " ignored")},
                                  {0x04, ArchiveFor("\"" + missing + "\"")},
                                  {0x05, ArchiveFor("")},
                                  {0x06, ArchiveFor("*LaunchHandler application/x-velnor-none")},
                                  {0x07, ArchiveFor("*LaunchHandler")},
                                  {0x08, ArchiveFor(std::string("*LaunchHandler ") +
                                                    PrivateDesktop::kDocumentType)}}));
    std::unique_ptr<ChildProcess> server = StartAddOnServer();

    server->Write("down LeftControl\ntap F1\n");
    EXPECT_EQ(PrivateDesktop::Received(record), (Args{"--open", document}));
    std::filesystem::remove(record);
    server->Write("tap F2\ntap F3\ntap F4\ntap F5\ntap F6\ntap F7\nup LeftControl\n");
    EXPECT_EQ(PrivateDesktop::Received(record), Args{"--open"});
    EXPECT_EQ(server->Finish(), 0) << server->Errors();

    const std::string recorder = Canonical(ArgvRecord::RecorderPath());
    const std::string launcherError = "alert Velnor Launcher Error: ";
    const std::string handlerError = "alert Velnor MIME Launcher Error: Can't launch handler for ";
    const std::string settingsHint = "Please check your Velnor settings. [Okay]";
    EXPECT_EQ(
        LaunchesAndAlerts(*server),
        (Args{
            "launch " + recorder + " [--open] [" + document + "]",
            "launch " + Canonical(BPrivate::SystemFolder() + "/Tracker") + " [" + folder + "]",
            launcherError + "Can't launch " + missing + ", no such file exists.  " + settingsHint,
            launcherError + "You didn't specify a command for this hotkey. [Okay]",
            handlerError + "application/x-velnor-none, no such MIME type exists.  " + settingsHint,
            handlerError + ", no such MIME type exists.  " + settingsHint,
            "launch " + recorder + " [--open]",
        }));
    // The folder shown is a notice of the server's own, in its stream.
    BMessage shown(B_NOTICE_FOLDER_SHOWN);
    shown.AddString("path", folder.c_str());
    EXPECT_NE(server->Output().find(BPrivate::NoticeLine(shown)), std::string::npos)
        << server->Output();
}

TEST_F(VelnorCatcherLaunchTest, AProgramSlowToStartDelaysNoInputEvent) {
    setenv("VELNOR_ARGV_RECORD_DELAY_MS", "5000", 1);
    const std::string record = desktop->NextRecord();
    WriteSettingsInPlace(settingsPath(),
                         Bindings({{kTab, ArchiveFor(ArgvRecord::RecorderPath() + " slow")}}));
    std::unique_ptr<ChildProcess> server = StartAddOnServer();

    // Every event after the hotkey comes out while the program is still
    // starting.
    server->Write("down LeftControl\ntap Tab\nup LeftControl\ntap q\n");
    RoundTrip(*server);
    EXPECT_NE(access(record.c_str(), F_OK), 0);
    size_t qEvents = 0;
    for (const Line& line : LinesOf(*server))
        qEvents += IsKeyEvent(line.message, kQ) ? 1 : 0;
    EXPECT_EQ(qEvents, 2u);

    EXPECT_EQ(PrivateDesktop::Received(record, std::chrono::seconds(60)), Args{"slow"});
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
}

TEST_F(VelnorCatcherLaunchTest, TheDocumentedExampleIsTheArchiveItsCommandTextMakes) {
    std::ifstream page(DOCS "/launching.md");
    ASSERT_TRUE(page.good());
    std::stringstream text;
    text << page.rdbuf();
    const std::string markdown = text.str();
    const std::string fence = "```json file=launch-binding.json\n";
    const size_t start = markdown.find(fence);
    ASSERT_NE(start, std::string::npos);
    const size_t body = start + fence.size();
    BMessage settings;
    std::string error;
    ASSERT_EQ(BPrivate::MessageFromJson(markdown.substr(body, markdown.find("```", body) - body),
                                        &settings, &error),
              B_OK)
        << error;
    EXPECT_EQ(settings, Bindings({{0x02, ArchiveFor("/usr/bin/touch \"launched by a hotkey\"")}}));
}

} // namespace
