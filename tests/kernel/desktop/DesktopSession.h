// The fixture of the desktop test cases: the guest that desktop_guest
// booted, reached through its agent (commands as root or as the user, in
// the user's X session) and QMP (the emulated i8042 keyboard). See
// docs/testing-a-desktop.md for how to add a case.
#pragma once

#include "../support/GuestChannel.h"
#include "../support/QmpClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class DesktopTest : public ::testing::Test {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration kWait = std::chrono::seconds(30);

    // Runs COMMAND with /bin/sh -c as the session's user, with the
    // session's environment (DISPLAY, XDG_RUNTIME_DIR, the session bus).
    static GuestRun AsUser(const std::string& command, Duration timeout = kWait,
                           const std::string& input = "");
    static GuestRun AsRoot(const std::string& command, Duration timeout = kWait,
                           const std::string& input = "");
    // Runs CONDITION as the user until it succeeds; false, with what the
    // last try printed in *LAST, when it has not within TIMEOUT.
    static bool WaitAsUser(const std::string& condition, Duration timeout = kWait,
                           GuestRun* last = nullptr);

    // The last lines the input server's unit logged, for a failure's message.
    static std::string InputServerJournal();

    // The guest's own keyboard, through the host's QEMU.
    static QmpClient& Keyboard();

    // Plays CHORD on the keyboard until CONDITION holds for the user, at
    // most ten times, two seconds apart. The add-on takes new bindings a
    // moment after they are written, and until then a bound key is only
    // itself: a case whose key does nothing visible unbound presses it this
    // way right after UserBindings.
    static bool PressUntil(const std::vector<std::string>& chord, const std::string& condition,
                           GuestRun* last = nullptr);

    // A condition for WaitAsUser: X has opened the input server's newest
    // virtual devices, the main one and the absolute pointer (a restarted
    // server makes new ones).
    static const char* const kXHasTheVirtualDevice;

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Every case starts on a settled desktop (WaitUntilSettled). A case
    // before may have restarted the input server, and keys pressed before
    // then would reach X from both.
    void SetUp() override;
    // Waits until the input server has taken the machine's keyboard and X
    // reads its virtual devices; a fatal failure when that does not come.
    static void WaitUntilSettled();

private:
    static std::unique_ptr<GuestChannel> sGuest;
    static std::unique_ptr<QmpClient> sMonitor;
};

// A text_window in the user's X session, focused, for as long as the object
// lives: what a person's application would receive.
class TextWindow {
public:
    // Starts it and waits until it has the focus; throws std::runtime_error
    // when it does not get it.
    TextWindow();
    ~TextWindow();
    TextWindow(const TextWindow&) = delete;
    TextWindow& operator=(const TextWindow&) = delete;

    // The file in the guest that holds what it printed.
    std::string TextFile() const { return fFolder + "/text"; }
    // What it has printed so far.
    std::string Text() const;
    // Waits until it has printed at least LENGTH bytes; what it printed.
    std::string WaitForText(size_t length,
                            DesktopTest::Duration timeout = DesktopTest::kWait) const;

private:
    void Close();

    std::string fFolder; // in the guest: its output and its pid
};

// Makes the user's bindings exactly TEXT (a bindings text as
// velnor-settings applies it) for as long as the object lives; none after.
class UserBindings {
public:
    explicit UserBindings(const std::string& text);
    ~UserBindings();
    UserBindings(const UserBindings&) = delete;
    UserBindings& operator=(const UserBindings&) = delete;
};
