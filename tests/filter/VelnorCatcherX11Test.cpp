// Typing on a real X server (Xvfb): the layout the input server follows is
// the one the server announces, and a character no key of it types goes
// through a spare keycode the server lends for the keystroke. Xvfb reads no
// input device, so the virtual device's records (a FIFO standing in for
// /dev/uinput) are played into it with XTEST as they come, key for key: the
// one step a desktop's Xorg would take through libinput. An X client with
// the focus (text_window) prints what it receives.
#include "ChildProcess.h"
#include "DeviceRecords.h"
#include "LayoutTexts.h"
#include "SettingsFiles.h"

#include <BitFieldTesters.h>
#include <InterfaceDefs.h>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int32 kF1 = 0x02;
constexpr char kTextWindow[] = "/tests/kernel/desktop/text_window";

// Plays the virtual device's key records into the X server until the
// device's writer closes it.
class DeviceToX {
public:
    DeviceToX(const std::string& fifo, xcb_connection_t* connection, xcb_window_t root)
        : fFd(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          fThread([this, connection, root] { Play(connection, root); }) {}
    ~DeviceToX() {
        fThread.join();
        close(fFd);
    }

private:
    void Play(xcb_connection_t* connection, xcb_window_t root) {
        const auto deadline = ChildProcess::Clock::now() + ChildProcess::kDeadline;
        bool opened = false; // a FIFO reads as ended until a writer has it
        std::string pending;
        while (ChildProcess::Clock::now() < deadline) {
            pollfd fd = {fFd, POLLIN, 0};
            poll(&fd, 1, 100);
            char bytes[4096];
            const ssize_t count = read(fFd, bytes, sizeof bytes);
            if (count == 0 && opened)
                return;
            if (count <= 0)
                continue;
            opened = true;
            pending.append(bytes, static_cast<size_t>(count));
            const size_t whole = pending.size() / sizeof(input_event) * sizeof(input_event);
            for (const input_event& record : RecordsOf(pending.substr(0, whole))) {
                if (record.type != EV_KEY || record.value == 2 || record.code + 8 > 255)
                    continue;
                xcb_test_fake_input(connection, record.value == 1 ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                                    static_cast<uint8_t>(record.code + 8), XCB_CURRENT_TIME, root,
                                    0, 0, 0);
            }
            xcb_flush(connection);
            pending.erase(0, whole);
        }
    }

    int fFd;
    std::thread fThread;
};

class VelnorCatcherX11Test : public testing::Test, protected DeviceFiles {
protected:
    void SetUp() override {
        const char* build = std::getenv("VELNOR_BUILD_DIR");
        fTextWindow = std::string(build != nullptr ? build : ".") + kTextWindow;
        if (!std::filesystem::exists(fTextWindow))
            GTEST_SKIP() << "text_window is built with the kernel tests (VELNOR_KERNEL_TESTS)";
        setenv("HOME", fHome.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fHome.Path().c_str(), 1);
        // The layout comes from the X server.
        unsetenv("XKB_DEFAULT_LAYOUT");
        unsetenv("WAYLAND_DISPLAY");

        fServer = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        ASSERT_TRUE(fServer->WaitForOutput("\n")) << fServer->Errors();
        const std::string display = ":" + fServer->Output().substr(0, fServer->Output().find('\n'));
        setenv("DISPLAY", display.c_str(), 1);
        fConnection = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(fConnection), 0);
        fRoot = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data->root;
        fWindow = std::make_unique<ChildProcess>(std::vector<std::string>{fTextWindow});
        ASSERT_TRUE(fWindow->WaitForErrors("text_window: focused")) << fWindow->Errors();
    }

    void TearDown() override {
        if (fConnection != nullptr)
            xcb_disconnect(fConnection);
    }

    void SetLayout(const char* layout, const char* variant) {
        std::vector<std::string> argv = {"/usr/bin/setxkbmap", layout};
        if (variant[0] != '\0')
            argv.insert(argv.end(), {"-variant", variant});
        ChildProcess setxkbmap(argv);
        ASSERT_EQ(setxkbmap.Finish(), 0) << setxkbmap.Errors();
    }

    // The keysyms of every keycode, as the core protocol gives them.
    std::vector<xcb_keysym_t> KeyboardMapping() {
        const xcb_setup_t* setup = xcb_get_setup(fConnection);
        const uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            fConnection, xcb_get_keyboard_mapping(fConnection, setup->min_keycode, count), nullptr);
        EXPECT_NE(reply, nullptr);
        if (reply == nullptr)
            return {};
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(reply);
        std::vector<xcb_keysym_t> mapping(keysyms,
                                          keysyms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
        return mapping;
    }

    // Runs the input server with F1 bound to typing text and the device
    // played into the X server; answers what the window printed meanwhile.
    std::string Type(const std::string& text) {
        const std::string command = InsertStringCommand(text);
        WriteSettingsInPlace(fHome.Path("velnor_settings"),
                             SettingsWith({HotkeyEntry(kF1, ArchiveOf(HasBitsFieldTester(0, 0)),
                                                       TypingActuator(command.c_str()))}));
        const std::string run = std::to_string(++fRuns);
        const std::string script = WriteFile("script" + run, "tap F1\n");
        const std::string uinput = MakeFifo("uinput" + run);
        const size_t before = fWindow->Output().size();
        {
            DeviceToX player(uinput, fConnection, fRoot);
            ChildProcess server({INPUT_SERVER, "--grab", "--no-json", "--filter", VELNOR_CATCHER,
                                 "--events", script, "--uinput", uinput});
            EXPECT_EQ(server.Finish(), 0) << server.Errors();
            fServerErrors = server.Errors();
        }
        fWindow->WaitForOutput(text);
        return fWindow->Output().substr(before);
    }

    TempFolder fHome;
    std::string fTextWindow;
    std::unique_ptr<ChildProcess> fServer;
    std::unique_ptr<ChildProcess> fWindow;
    xcb_connection_t* fConnection = nullptr;
    xcb_window_t fRoot = 0;
    int fRuns = 0;
    std::string fServerErrors; // of the last run
};

// setxkbmap is all it takes: the input server reads the layout off the
// server and types by its keys.
TEST_F(VelnorCatcherX11Test, TheServersLayoutTypesItsOwnCharactersExactly) {
    for (const LayoutText& row : kLayoutTexts) {
        if (row.variant[0] != '\0')
            continue; // the Dvorak row is the key map's (VelnorCatcherGrabTest)
        SetLayout(row.layout, row.variant);
        EXPECT_EQ(Type(row.text), row.text) << row.layout;
        EXPECT_NE(fServerErrors.find("typing with the keyboard layout of the X server"),
                  std::string::npos)
            << fServerErrors;
    }
}

// On a US layout é, € and 👍 have no key: each goes through a spare keycode,
// a hundred mixed characters too (more than there are spare keycodes, so
// they are lent again), and the server's mapping is as it was afterwards.
TEST_F(VelnorCatcherX11Test, CharactersNoKeyTypesArriveThroughSpareKeycodes) {
    SetLayout("us", "");
    const std::vector<xcb_keysym_t> mapping = KeyboardMapping();
    EXPECT_EQ(Type("\u00e9\u20ac\U0001f44d"), "\u00e9\u20ac\U0001f44d");
    const std::string mixed = MixedBeyondLayoutText();
    EXPECT_EQ(Type(mixed), mixed);
    EXPECT_EQ(KeyboardMapping(), mapping);
}

} // namespace
