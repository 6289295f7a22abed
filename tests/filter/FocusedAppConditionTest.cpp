// The focused-application condition end to end, against real display
// servers: Xvfb with the openbox window manager and xterms of three
// WM_CLASS, and a headless sway with foot terminals of three app_id (and,
// since neither KWin nor GNOME Shell runs here, peers that say on a session
// bus what KWin and the GNOME Shell extension say). The
// real input_server with the add-on runs, for the same key, the binding of
// the application that has the focus, and none in the third. Each key is
// sent only once the input server has reported the new focus (a notice it
// prints after its roster answers with it), so a binding that lags the
// focus by even one event fails.
#include "../support/SessionPeers.h"
#include "../support/TemporaryFolder.h"
#include "AddOnServer.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// sway refuses to run as root; as root the test runs it as this user.
constexpr char kUnprivilegedId[] = "65534";

constexpr char kBindings[] = "F1 app=%a = *InsertString a\n"
                             "F1 !control app=%b = *InsertString b\n"
                             "F1 control app!=%A = *InsertString c\n";

std::string Bindings(const std::string& alpha, const std::string& alphaAsWritten,
                     const std::string& beta) {
    std::string text = kBindings;
    for (const auto& [mark, name] :
         {std::pair<std::string, std::string>{"%a", alphaAsWritten}, {"%b", beta}, {"%A", alpha}})
        text.replace(text.find(mark), mark.size(), name);
    return text;
}

void RunToEnd(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    ASSERT_EQ(child.Finish(), 0) << argv[0] << ": " << child.Errors();
}

// Waits, up to the child's deadline, until the window manager has said on
// the root window that it runs: windows mapped before that get no focus.
bool WaitForWindowManager() {
    const auto deadline = std::chrono::steady_clock::now() + ChildProcess::kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        ChildProcess xprop({"/usr/bin/xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        if (xprop.Finish() == 0 && xprop.Output().find("window id") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits, up to the child's deadline, for a file in the folder whose name
// starts with prefix and does not end in ".lock".
std::string WaitForSocket(const std::string& folder, const std::string& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + ChildProcess::kDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && !name.ends_with(".lock"))
                return entry.path().string();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::string();
}

class FocusedAppConditionTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", fHome.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fHome.Path().c_str(), 1);
        // Only the display server under test may answer.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void Apply(const std::string& bindings) {
        const std::string path = fHome.Path("app.bindings");
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(bindings.c_str(), file);
        std::fclose(file);
        RunToEnd({SETTINGS_TOOL, "apply", path});
    }

    void StartServer() { fServer = StartAddOnServer({"--readable"}); }

    // Starts a client and waits until the window manager has given it the
    // focus, as new windows get it.
    void StartClient(const std::vector<std::string>& argv, const std::string& app) {
        const size_t mark = fServer->Output().size();
        fClients.push_back(std::make_unique<ChildProcess>(argv));
        ASSERT_TRUE(WaitForFocus(app, mark)) << fServer->Output();
    }

    bool WaitForFocus(const std::string& app, size_t from) {
        return fServer->WaitForOutputAfter(from, "app activated  signature \"" + app + "\"");
    }

    // What comes out of the input server for F1, without and then with
    // control, once the focus has moved to app.
    std::string KeysIn(const std::function<void()>& focus, const std::string& app) {
        size_t mark = fServer->Output().size();
        focus();
        EXPECT_TRUE(WaitForFocus(app, mark)) << fServer->Output();
        mark = fServer->Output().size();
        const std::string marker = "M" + std::to_string(100 + fMarkers++);
        fServer->Write("tap F1\ndown LeftControl\ntap F1\nup LeftControl\nevent {\"what\": \"" +
                       marker + "\"}\n");
        EXPECT_TRUE(fServer->WaitForOutputAfter(mark, "\"" + marker + "\"")) << fServer->Errors();
        return fServer->Output().substr(mark);
    }

    // Moves the focus around the three clients twice: F1 types a in alpha
    // (whatever is held), b in beta, and passes through in gamma; with
    // control it types c wherever alpha has no focus.
    void ExpectBindingsFollowFocus(const std::function<void(const std::string&)>& focus,
                                   const std::string& alpha, const std::string& beta,
                                   const std::string& gamma) {
        for (int round = 0; round < 2; round++) {
            const std::string inAlpha = KeysIn([&] { focus(alpha); }, alpha);
            EXPECT_EQ(Count(inAlpha, "key down  a ("), 2u) << inAlpha;
            EXPECT_EQ(Count(inAlpha, "key down  b ("), 0u) << inAlpha;
            EXPECT_EQ(Count(inAlpha, "key down  c ("), 0u) << inAlpha;
            EXPECT_EQ(Count(inAlpha, "F1 ("), 0u) << inAlpha;

            const std::string inBeta = KeysIn([&] { focus(beta); }, beta);
            EXPECT_EQ(Count(inBeta, "key down  a ("), 0u) << inBeta;
            EXPECT_EQ(Count(inBeta, "key down  b ("), 1u) << inBeta;
            EXPECT_EQ(Count(inBeta, "key down  c ("), 1u) << inBeta;
            EXPECT_EQ(Count(inBeta, "F1 ("), 0u) << inBeta;

            const std::string inGamma = KeysIn([&] { focus(gamma); }, gamma);
            EXPECT_EQ(Count(inGamma, "key down  a ("), 0u) << inGamma;
            EXPECT_EQ(Count(inGamma, "key down  b ("), 0u) << inGamma;
            EXPECT_EQ(Count(inGamma, "key down  c ("), 1u) << inGamma;
            // Without control no binding holds: both of F1's events pass.
            EXPECT_EQ(Count(inGamma, "key down  F1 ("), 1u) << inGamma;
            EXPECT_EQ(Count(inGamma, "key up  F1 ("), 1u) << inGamma;
        }
    }

    // What velnor-settings apps prints for the focused application.
    static void ExpectAppsPrints(const std::string& app) {
        ChildProcess apps({SETTINGS_TOOL, "apps"});
        EXPECT_EQ(apps.Finish(), 0) << apps.Errors();
        EXPECT_EQ(apps.Output().rfind("app=" + app + "  \"", 0), 0u) << apps.Output();
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            count++;
        return count;
    }

    TemporaryFolder fHome{"focus"};
    // Declared before the clients and the server: servers stop last.
    std::vector<std::unique_ptr<ChildProcess>> fDisplay;
    std::vector<std::unique_ptr<ChildProcess>> fClients;
    std::unique_ptr<ChildProcess> fServer;
    int fMarkers = 0;
};

// No desktop to ask: no application is known to have the focus, so only
// the binding for any application but one holds.
TEST_F(FocusedAppConditionTest, WithoutADesktopOnlyTheConditionOnAnotherApplicationHolds) {
    Apply(Bindings("alpha", "alpha", "beta"));
    StartServer();
    const std::string marker = "\"M100\"";
    fServer->Write(
        "tap F1\ndown LeftControl\ntap F1\nup LeftControl\nevent {\"what\": \"M100\"}\n");
    ASSERT_TRUE(fServer->WaitForOutput(marker)) << fServer->Errors();
    EXPECT_EQ(Count(fServer->Output(), "key down  F1 ("), 1u) << fServer->Output();
    EXPECT_EQ(Count(fServer->Output(), "key down  c ("), 1u) << fServer->Output();
    EXPECT_EQ(Count(fServer->Output(), "app activated"), 0u) << fServer->Output();

    ChildProcess apps({SETTINGS_TOOL, "apps"});
    EXPECT_EQ(apps.Finish(), 1);
    EXPECT_NE(apps.Errors().find("no desktop tells which application has the focus"),
              std::string::npos)
        << apps.Errors();
}

TEST_F(FocusedAppConditionTest, OnX11TheBindingOfTheActiveWindowsClassRuns) {
    // Xvfb picks a free display and writes its number on the descriptor.
    fDisplay.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset",
                                 "-screen", "0", "640x480x24"}));
    ASSERT_TRUE(fDisplay[0]->WaitForOutput("\n")) << fDisplay[0]->Errors();
    const std::string display =
        ":" + fDisplay[0]->Output().substr(0, fDisplay[0]->Output().find('\n'));
    setenv("DISPLAY", display.c_str(), 1);
    fDisplay.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"}));
    if (!WaitForWindowManager()) {
        fDisplay[1]->Signal(SIGTERM);
        fDisplay[1]->Finish();
        FAIL() << "openbox did not start on " << display << ": " << fDisplay[1]->Errors();
    }

    // The class is compared without regard to case.
    Apply(Bindings("VelnorAlpha", "velnoralpha", "VelnorBeta"));
    StartServer();
    for (const char* app : {"VelnorAlpha", "VelnorBeta", "VelnorGamma"})
        StartClient({"/usr/bin/xterm", "-class", app, "-e", "sleep", "600"}, app);
    ExpectAppsPrints("VelnorGamma");

    ExpectBindingsFollowFocus(
        [](const std::string& app) {
            RunToEnd({"/usr/bin/xdotool", "search", "--sync", "--class", "^" + app + "$",
                      "windowactivate", "--sync"});
        },
        "VelnorAlpha", "VelnorBeta", "VelnorGamma");
}

TEST_F(FocusedAppConditionTest, OnSwayTheBindingOfTheActivatedToplevelsAppIdRuns) {
    // sway's own runtime folder, which it must be able to write, with its
    // configuration.
    TemporaryFolder swayFolder("sway");
    const std::string runtime = swayFolder.Path();
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    }
    const std::string config = swayFolder.Path("sway.config");
    FILE* file = std::fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("xwayland disable\n", file);
    std::fclose(file);
    std::vector<std::string> sway = {
        "/usr/bin/env",          "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
        "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",  "WLR_RENDERER=pixman"};
    if (root)
        sway.insert(sway.end(),
                    {"/usr/bin/setpriv", std::string("--reuid=") + kUnprivilegedId,
                     std::string("--regid=") + kUnprivilegedId, "--clear-groups", "--"});
    sway.insert(sway.end(), {"/usr/bin/sway", "-c", config});
    fDisplay.push_back(std::make_unique<ChildProcess>(sway));
    const std::string socket = WaitForSocket(runtime, "wayland-");
    ASSERT_FALSE(socket.empty()) << fDisplay[0]->Errors();
    const std::string ipc = WaitForSocket(runtime, "sway-ipc.");
    ASSERT_FALSE(ipc.empty()) << fDisplay[0]->Errors();
    // An absolute WAYLAND_DISPLAY names the socket wherever it is.
    setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    setenv("SWAYSOCK", ipc.c_str(), 1);

    Apply(Bindings("velnor-alpha", "Velnor-Alpha", "velnor-beta"));
    StartServer();
    for (const char* app : {"velnor-alpha", "velnor-beta", "velnor-gamma"})
        StartClient({"/usr/bin/foot", "--app-id", app, "sleep", "600"}, app);
    ExpectAppsPrints("velnor-gamma");

    ExpectBindingsFollowFocus(
        [](const std::string& app) {
            RunToEnd({"/usr/bin/swaymsg", "[app_id=\"" + app + "\"]", "focus"});
        },
        "velnor-alpha", "velnor-beta", "velnor-gamma");
}

// GNOME Shell does not run here: a peer on a session bus of the test's own
// says what the velnor-focus extension says. Only the owner of its name is
// believed; a stranger's Changed signal changes nothing.
TEST_F(FocusedAppConditionTest, OnGnomeShellOnlyTheExtensionsNameIsBelieved) {
    SessionPeers::SessionBus bus;
    ChildProcess owner({SHELL_FOCUS_PEER, "owner"});
    ChildProcess stranger({SHELL_FOCUS_PEER, "stranger"});
    ASSERT_TRUE(owner.WaitForOutput("ready\n")) << owner.Errors();
    ASSERT_TRUE(stranger.WaitForOutput("ready\n")) << stranger.Errors();
    const auto say = [](ChildProcess& peer, const std::string& app, const std::string& title) {
        const size_t mark = peer.Output().size();
        peer.Write(app + " " + title + "\n");
        ASSERT_TRUE(peer.WaitForOutputAfter(mark, "sent\n")) << peer.Errors();
    };
    // Said before the input server starts: the tracker asks for it.
    say(owner, "velnor-gamma", "Gamma");

    Apply(Bindings("velnor-alpha", "Velnor-Alpha", "velnor-beta"));
    StartServer();
    ASSERT_TRUE(WaitForFocus("velnor-gamma", 0)) << fServer->Output();
    EXPECT_NE(fServer->Output().find("source \"gnome-shell\""), std::string::npos);
    // The bus has routed the stranger's signal before the owner's next one.
    say(stranger, "velnor-alpha", "Forged");
    ExpectBindingsFollowFocus([&](const std::string& app) { say(owner, app, "Title"); },
                              "velnor-alpha", "velnor-beta", "velnor-gamma");
    EXPECT_EQ(Count(fServer->Output(), "Forged"), 0u) << fServer->Output();
}

// KWin does not run here: a peer on a session bus of the test's own serves
// KWin's scripting interface, reads the script the tracker loads and makes
// the calls that script makes. Calls from anyone but KWin are refused, and
// the script is unloaded when the input server ends.
TEST_F(FocusedAppConditionTest, OnKdePlasmaOnlyKWinsScriptIsBelieved) {
    SessionPeers::SessionBus bus;
    ChildProcess kwin({KWIN_PEER, "kwin"});
    ASSERT_TRUE(kwin.WaitForOutput("ready\n")) << kwin.Errors();
    Apply(Bindings("velnor-alpha", "Velnor-Alpha", "velnor-beta"));
    StartServer();
    ASSERT_TRUE(kwin.WaitForOutput("script :")) << kwin.Output();
    const size_t nameAt = kwin.Output().find("script :") + 7;
    ASSERT_TRUE(kwin.WaitForOutputAfter(nameAt, "\n"));
    const std::string tracker =
        kwin.Output().substr(nameAt, kwin.Output().find('\n', nameAt) - nameAt);
    const size_t loadedAt = kwin.Output().find("loaded ") + 7;
    const std::string script = kwin.Output().substr(
        loadedAt, kwin.Output().find(" as velnor-focus-", loadedAt) - loadedAt);

    const auto say = [&kwin](const std::string& app, const std::string& title) {
        const size_t mark = kwin.Output().size();
        kwin.Write(app + " " + title + "\n");
        ASSERT_TRUE(kwin.WaitForOutputAfter(mark, "sent\n")) << kwin.Output();
    };
    say("velnor-gamma", "Gamma");
    ASSERT_TRUE(WaitForFocus("velnor-gamma", 0)) << fServer->Output();
    EXPECT_NE(fServer->Output().find("source \"kwin\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(script)) << script;

    ChildProcess stranger({KWIN_PEER, "stranger", tracker});
    ASSERT_TRUE(stranger.WaitForOutput("ready\n")) << stranger.Errors();
    stranger.Write("velnor-alpha Forged\n");
    ASSERT_TRUE(stranger.WaitForOutputAfter(6, "\n")) << stranger.Errors();
    EXPECT_NE(stranger.Output().find("refused org.freedesktop.DBus.Error.AccessDenied"),
              std::string::npos)
        << stranger.Output();

    ExpectBindingsFollowFocus([&](const std::string& app) { say(app, "Title"); }, "velnor-alpha",
                              "velnor-beta", "velnor-gamma");
    EXPECT_EQ(Count(fServer->Output(), "Forged"), 0u) << fServer->Output();

    fServer->CloseInput();
    EXPECT_TRUE(kwin.WaitForOutput("unloaded velnor-focus-")) << kwin.Output();
}

} // namespace
