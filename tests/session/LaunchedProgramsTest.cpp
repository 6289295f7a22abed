// A launched program belongs to the user's session, not to whoever launched
// it: it runs in a session of its own, no zombie is left of it, and under a
// real systemd user manager it is in a scope of its own, so that stopping or
// restarting the input server's service leaves it running.
#include <Entry.h>
#include <Message.h>
#include <Notices.h>
#include <Roster.h>

#include "../support/SessionPeers.h"
#include "../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace SessionPeers;

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A process's parent and session, from /proc.
struct ProcessState {
    char state = '?';
    pid_t parent = 0;
    pid_t session = 0;
};

ProcessState StateOf(pid_t pid) {
    const std::string stat = Contents("/proc/" + std::to_string(pid) + "/stat");
    ProcessState result;
    const size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return result;
    std::istringstream fields(stat.substr(end + 2));
    pid_t group = 0;
    fields >> result.state >> result.parent >> group >> result.session;
    return result;
}

bool Alive(pid_t pid) {
    const char state = StateOf(pid).state;
    return state != '?' && state != 'Z' && state != 'X';
}

// The unified (or systemd's own) cgroup line of the process.
std::string CgroupOf(pid_t pid) {
    std::istringstream lines(Contents("/proc/" + std::to_string(pid) + "/cgroup"));
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0::", 0) == 0 || line.find(":name=systemd:") != std::string::npos)
            found += line + "\n";
    }
    return found;
}

// The pid of the one program the roster reported starting since the last
// call, or 0.
pid_t LaunchedPid() {
    pid_t pid = 0;
    for (const BMessage& notice : BPrivate::TakeRecordedNotices()) {
        int32 reported = 0;
        if (notice.what == B_NOTICE_LAUNCH && notice.FindInt32("pid", &reported) == B_OK)
            pid = reported;
    }
    return pid;
}

// No child of this process's by that pid, running or left a zombie: it
// was reaped. (Its number may belong to another process by now.)
bool Reaped(pid_t pid) {
    siginfo_t info = {};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == -1 &&
           errno == ECHILD;
}

// Starts a program through the roster and answers its pid.
pid_t Launch(const char* program, const std::vector<const char*>& args) {
    BPrivate::TakeRecordedNotices();
    entry_ref ref;
    EXPECT_EQ(BEntry(program).GetRef(&ref), B_OK);
    EXPECT_EQ(be_roster->Launch(&ref, static_cast<int>(args.size()), args.data()), B_OK);
    return LaunchedPid();
}

// Starts `sleep 60` through the roster and answers its pid.
pid_t LaunchSleep() {
    return Launch("/bin/sleep", {"60"});
}

// The program is the launcher's child only until it ends: the platform
// reaps it then, however many end at once, and nobody waits for it before.
TEST(LaunchedProgramsTest, AProgramRunsInASessionOfItsOwnAndIsReapedWhenItEnds) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const pid_t sleeper = LaunchSleep();
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(Alive(sleeper));
    EXPECT_EQ(StateOf(sleeper).session, sleeper);

    std::vector<pid_t> ended;
    for (int i = 0; i < 100; i++) {
        ended.push_back(Launch("/bin/true", {}));
        ASSERT_GT(ended.back(), 0);
    }
    kill(sleeper, SIGKILL);
    ended.push_back(sleeper);
    EXPECT_TRUE(WaitUntil([&] {
        for (const pid_t pid : ended) {
            if (!Reaped(pid))
                return false;
        }
        return true;
    }));
    for (const pid_t pid : ended)
        EXPECT_TRUE(Reaped(pid)) << pid;
}

// A copy of the launcher made by fork has no reaping thread of its own, and
// must not hand its children to the launcher's: it reaps what it launches
// all the same.
TEST(LaunchedProgramsTest, AForkedCopyOfTheLauncherReapsWhatItLaunches) {
#ifdef __SANITIZE_THREAD__
    GTEST_SKIP() << "the thread sanitizer starts no thread in a fork of a threaded process";
#endif
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_GT(Launch("/bin/true", {}), 0);
    const pid_t copy = fork();
    if (copy == 0) {
        const pid_t launched = Launch("/bin/true", {});
        _exit(launched > 0 && WaitUntil([launched] { return Reaped(launched); }) ? 0 : 1);
    }
    ASSERT_GT(copy, 0);
    int status = 0;
    ASSERT_EQ(waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Without a user manager, a signal to the input server's whole process
// group (a terminal's control+C, a kill of the group) leaves the hotkey's
// program running: it is in a session of its own.
TEST(LaunchedProgramsTest, AHotkeysProgramOutlivesTheInputServersProcessGroup) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    TemporaryFolder folder("session-group");
    const std::string record = folder.Path("pid");
    {
        // The program keeps none of the server's output open, which the
        // test reads to its end.
        std::ofstream(folder.Path("bindings")) << "F1 always = /bin/sh -c \"echo $$ > " << record
                                               << "; exec sleep 60 > /dev/null 2>&1\"\n";
    }
    ASSERT_EQ(RunToEnd({SETTINGS_TOOL, "apply", "--settings", folder.Path("velnor_settings"),
                        folder.Path("bindings")})
                  .status,
              0);
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    // setsid makes the server the leader of a process group of its own.
    ChildProcess server({"/usr/bin/setsid", INPUT_SERVER, "--filter", VELNOR_CATCHER});
    server.Write("tap F1\n");
    pid_t pid = 0;
    ASSERT_TRUE(WaitUntil([&] {
        pid = std::atoi(Contents(record).c_str());
        return pid > 0;
    })) << server.Errors();
    ASSERT_EQ(StateOf(server.Pid()).session, server.Pid());
    ASSERT_EQ(kill(-server.Pid(), SIGKILL), 0);
    EXPECT_EQ(server.Finish(), 128 + SIGKILL);
    EXPECT_TRUE(Alive(pid));
    EXPECT_EQ(StateOf(pid).session, pid);
    kill(pid, SIGKILL);
}

TEST(LaunchedProgramsTest, UnderTheUserManagerAProgramIsInAScopeNamedAfterIt) {
    if (const std::string why = UserManager::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    UserManager manager;
    ASSERT_TRUE(manager.Running()) << manager.Errors();
    const pid_t pid = LaunchSleep();
    ASSERT_GT(pid, 0);
    const std::string scope = "app-velnor-sleep-" + std::to_string(pid) + ".scope";
    EXPECT_NE(CgroupOf(pid).find("/app.slice/" + scope + "\n"), std::string::npos) << CgroupOf(pid);
    EXPECT_EQ(UserManager::Systemctl({"is-active", scope}).output, "active\n");
    EXPECT_EQ(StateOf(pid).session, pid);
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntil([pid] { return Reaped(pid); }));
}

// The program waits for its scope apart from this process, yet an exec that
// fails is still the launch's answer, and nothing is said to have started.
TEST(LaunchedProgramsTest, UnderTheUserManagerAProgramThatCannotRunIsAnError) {
    if (const std::string why = UserManager::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    UserManager manager;
    ASSERT_TRUE(manager.Running()) << manager.Errors();
    TemporaryFolder folder("session-unrunnable");
    const std::string program = folder.Path("not a program");
    std::ofstream(program) << "neither a script nor a binary";
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    BPrivate::TakeRecordedNotices();
    entry_ref ref;
    ASSERT_EQ(BEntry(program.c_str()).GetRef(&ref), B_OK);
    EXPECT_EQ(be_roster->Launch(&ref), B_ERROR);
    EXPECT_EQ(LaunchedPid(), 0);
}

// The input server as a service of the user manager, as the installed unit
// runs it: a hotkey's program survives a restart of the service.
TEST(LaunchedProgramsTest, AHotkeysProgramSurvivesARestartOfTheInputServersService) {
    if (const std::string why = UserManager::WhyNot(); !why.empty())
        GTEST_SKIP() << why;
    UserManager manager;
    ASSERT_TRUE(manager.Running()) << manager.Errors();

    TemporaryFolder folder("session-service");
    const std::string record = folder.Path("pid");
    {
        std::ofstream(folder.Path("bindings"))
            << "F1 always = /bin/sh -c \"echo $$ > " << record << "; exec sleep 60\"\n";
    }
    ASSERT_EQ(RunToEnd({SETTINGS_TOOL, "apply", "--settings", folder.Path("velnor_settings"),
                        folder.Path("bindings")})
                  .status,
              0);
    const std::string script = folder.Path("script");
    ASSERT_EQ(mkfifo(script.c_str(), 0600), 0);
    // Both ends held here: the server's open never waits, and its script
    // never ends while the test runs.
    const int feed = open(script.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(feed, 0);

    const std::string unit = "velnor-session-test.service";
    const Finished started =
        RunToEnd({"/usr/bin/systemd-run", "--user", "--unit=" + unit,
                  "--setenv=XDG_CONFIG_HOME=" + folder.Path(), "--setenv=HOME=" + folder.Path(),
                  "--property=StandardOutput=append:" + folder.Path("output"),
                  "--property=StandardError=append:" + folder.Path("errors"), INPUT_SERVER,
                  "--filter", VELNOR_CATCHER, "--events", script});
    ASSERT_EQ(started.status, 0) << started.output;
    const std::string press = "tap F1\n";
    ASSERT_EQ(write(feed, press.data(), press.size()), static_cast<ssize_t>(press.size()));
    pid_t pid = 0;
    ASSERT_TRUE(WaitUntil([&] {
        pid = std::atoi(Contents(record).c_str());
        return pid > 0;
    })) << Contents(folder.Path("output"))
        << Contents(folder.Path("errors"));
    // Named after the program that runs, links followed (/bin/sh is dash
    // on Debian).
    const std::string program = std::filesystem::canonical("/bin/sh").filename().string();
    const std::string scope =
        "/app.slice/app-velnor-" + program + "-" + std::to_string(pid) + ".scope\n";
    EXPECT_NE(CgroupOf(pid).find(scope), std::string::npos) << CgroupOf(pid);

    const std::string before = UserManager::Systemctl({"show", "-P", "MainPID", unit}).output;
    const Finished restarted = UserManager::Systemctl({"restart", unit});
    EXPECT_EQ(restarted.status, 0) << restarted.output;
    EXPECT_NE(UserManager::Systemctl({"show", "-P", "MainPID", unit}).output, before);
    EXPECT_TRUE(Alive(pid));
    EXPECT_NE(CgroupOf(pid).find(scope), std::string::npos) << CgroupOf(pid);

    UserManager::Systemctl({"stop", unit});
    EXPECT_TRUE(Alive(pid));
    kill(pid, SIGKILL);
    close(feed);
}

} // namespace
