// Real peers of a desktop session, for the tests of what the platform asks
// of them: a session bus (dbus-daemon), an X server (Xvfb), a notification
// service (dunst) and a monitor of the bus (dbus-monitor). Each is a child
// process of the test, ended with it; every wait has a deadline.
#pragma once

#include "../input_server/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace SessionPeers {

using Clock = std::chrono::steady_clock;

// Whether the program is installed where the distribution puts it.
inline bool Installed(const std::string& program) {
    return access(program.c_str(), X_OK) == 0;
}

// Looks at condition every 20 ms until it holds; false at the deadline.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto giveUp = Clock::now() + deadline;
    while (!condition()) {
        if (Clock::now() > giveUp)
            return false;
        poll(nullptr, 0, 20);
    }
    return true;
}

// The first line a child writes on standard output.
inline std::string FirstLine(ChildProcess& child, const std::string& what) {
    if (!child.WaitForOutput("\n"))
        throw std::runtime_error(what + " did not start: " + child.Errors());
    return child.Output().substr(0, child.Output().find('\n'));
}

// A program run to its end; its exit status and standard output.
struct Finished {
    int status;
    std::string output;
};
inline Finished RunToEnd(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    const int status = child.Finish();
    return Finished{status, child.Output()};
}

// A session bus of the test's own, named in DBUS_SESSION_BUS_ADDRESS while
// it lives, so that the platform (and every peer started later) uses it.
class SessionBus {
public:
    SessionBus()
        : fDaemon(std::make_unique<ChildProcess>(std::vector<std::string>{
              "/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"})) {
        fAddress = FirstLine(*fDaemon, "dbus-daemon");
        setenv("DBUS_SESSION_BUS_ADDRESS", fAddress.c_str(), 1);
    }
    ~SessionBus() {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        fDaemon->Signal(SIGTERM);
        fDaemon->Finish();
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const std::string& Address() const { return fAddress; }

    // Whether a process owns the name on this bus.
    bool HasOwner(const std::string& name) const {
        const Finished run = RunToEnd({"/usr/bin/dbus-send", "--session", "--print-reply",
                                       "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus.NameHasOwner", "string:" + name});
        return run.status == 0 && run.output.find("boolean true") != std::string::npos;
    }

    static bool Available() { return Installed("/usr/bin/dbus-daemon"); }

private:
    std::unique_ptr<ChildProcess> fDaemon;
    std::string fAddress;
};

// An X server of the test's own on a free display, named in DISPLAY while
// it lives.
class VirtualDisplay {
public:
    VirtualDisplay()
        : fServer(std::make_unique<ChildProcess>(
              std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "1", "-nolisten", "tcp",
                                       "-screen", "0", "640x480x24"})) {
        fDisplay = ":" + FirstLine(*fServer, "Xvfb");
        setenv("DISPLAY", fDisplay.c_str(), 1);
    }
    ~VirtualDisplay() {
        unsetenv("DISPLAY");
        fServer->Signal(SIGTERM);
        fServer->Finish();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& Display() const { return fDisplay; }

    static bool Available() { return Installed("/usr/bin/Xvfb"); }

private:
    std::unique_ptr<ChildProcess> fServer;
    std::string fDisplay;
};

// Debian's dunst as the session's notification service, on the bus and
// display of the environment; ready once it owns its name.
class NotificationService {
public:
    explicit NotificationService(const SessionBus& bus)
        : fDunst(std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/dunst"})) {
        if (!WaitUntil([&bus] { return bus.HasOwner("org.freedesktop.Notifications"); }))
            throw std::runtime_error("dunst took no name on the bus: " + fDunst->Errors());
    }
    ~NotificationService() {
        fDunst->Signal(SIGTERM);
        fDunst->Finish();
    }
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // The history of what it showed, as dunstctl prints it (JSON), once
    // every notification it shows is closed into it.
    static std::string History() {
        RunToEnd({"/usr/bin/dunstctl", "close-all"});
        return RunToEnd({"/usr/bin/dunstctl", "history"}).output;
    }

    static bool Available() { return Installed("/usr/bin/dunst"); }

private:
    std::unique_ptr<ChildProcess> fDunst;
};

// A PulseAudio server of the test's own, as a desktop's sound server, with
// a sink that plays to nowhere, at $XDG_RUNTIME_DIR/pulse/native; and
// pactl watching it, ready once it has subscribed.
class SoundServer {
public:
    SoundServer() {
        const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
        mkdir((runtime + "/pulse").c_str(), 0700);
        // No client of the test's may start a server of the user's instead.
        const std::string clientConfig = runtime + "/pulse/client.conf";
        if (FILE* config = std::fopen(clientConfig.c_str(), "w")) {
            std::fputs("autospawn = no\n", config);
            std::fclose(config);
        }
        setenv("PULSE_CLIENTCONFIG", clientConfig.c_str(), 1);
        fServer = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
            "--use-pid-file=no", "--disable-shm=yes", "-L",
            "module-native-protocol-unix auth-anonymous=1 socket=" + runtime + "/pulse/native",
            "-L", "module-null-sink"});
        if (!WaitUntil([] { return RunToEnd({"/usr/bin/pactl", "info"}).status == 0; }))
            throw std::runtime_error("pulseaudio did not start: " + fServer->Errors());
        fEvents =
            std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/pactl", "subscribe"});
        // pactl has subscribed once it tells of a change made after that:
        // the sink muted and unmuted, until it does.
        if (!WaitUntil([this] {
                for (int turn = 0; turn < 2; ++turn)
                    RunToEnd({"/usr/bin/pactl", "set-sink-mute", "@DEFAULT_SINK@", "toggle"});
                return fEvents->WaitForOutput("Event 'change' on sink #",
                                              std::chrono::milliseconds(200));
            }))
            throw std::runtime_error("pactl subscribe did not start: " + fEvents->Errors());
    }
    ~SoundServer() {
        fEvents->Signal(SIGTERM);
        fEvents->Finish();
        fServer->Signal(SIGTERM);
        fServer->Finish();
    }
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Waits until a sound starts playing on the server.
    bool WaitForSound() { return fEvents->WaitForOutput("Event 'new' on sink-input"); }
    const std::string& Events() const { return fEvents->Output(); }

    static bool Available() {
        return Installed("/usr/bin/pulseaudio") && Installed("/usr/bin/pactl");
    }

private:
    std::unique_ptr<ChildProcess> fServer;
    std::unique_ptr<ChildProcess> fEvents;
};

// dbus-monitor watching every call to an interface on the session bus;
// ready once it has become a monitor.
class BusMonitor {
public:
    explicit BusMonitor(const std::string& interface)
        : fMonitor(std::make_unique<ChildProcess>(std::vector<std::string>{
              "/usr/bin/dbus-monitor", "--session", "interface='" + interface + "'"})) {
        if (!fMonitor->WaitForOutput("member=NameLost"))
            throw std::runtime_error("dbus-monitor did not start: " + fMonitor->Errors());
    }
    ~BusMonitor() {
        fMonitor->Signal(SIGTERM);
        fMonitor->Finish();
    }
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    // Waits until what it printed holds text.
    bool WaitFor(const std::string& text) { return fMonitor->WaitForOutput(text); }
    const std::string& Output() const { return fMonitor->Output(); }

private:
    std::unique_ptr<ChildProcess> fMonitor;
};

// The user's systemd manager (systemd --user) of the test's own, in the
// runtime folder of the environment (XDG_RUNTIME_DIR), with the user bus
// it starts there. It runs in a mount namespace of its own, where
// /run/systemd/system says that the machine was booted with systemd, so
// that a container that was not can run it too; that takes root.
class UserManager {
public:
    // Why no manager can run here, or empty when one can.
    static std::string WhyNot() {
        if (geteuid() != 0)
            return "needs root, to run systemd --user in a mount namespace of its own";
        for (const char* program : {"/usr/bin/unshare", "/lib/systemd/systemd",
                                    "/usr/bin/systemctl", "/usr/bin/dbus-daemon"}) {
            if (!Installed(program))
                return std::string("needs ") + program + " (scripts/setup installs it)";
        }
        return std::string();
    }

    UserManager() {
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        fManager = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
            "mkdir -p /run/systemd && mount -t tmpfs tmpfs /run/systemd && "
            "mkdir /run/systemd/system && exec /lib/systemd/systemd --user"});
        std::string state;
        fRunning = WaitUntil([&state] {
            state = Systemctl({"show", "--property=SystemState", "--value"}).output;
            return state == "running\n" || state == "degraded\n";
        });
        if (!fRunning)
            fManager->Signal(SIGKILL);
    }
    ~UserManager() {
        fManager->Signal(SIGTERM);
        fManager->Finish();
    }
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    bool Running() const { return fRunning; }
    std::string Errors() const { return fManager->Errors(); }

    static Finished Systemctl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"/usr/bin/systemctl", "--user"});
        return RunToEnd(arguments);
    }

private:
    std::unique_ptr<ChildProcess> fManager;
    bool fRunning = false;
};

} // namespace SessionPeers
