// Starting things, against the least a program's start can cost (a small
// static program, bench/common/TrivialProgram.cpp): dovelnor's start to the
// first event it types leaving input_server, against that program's start to
// its exit; a launch hotkey's key event going in to the launched program's
// first action, against a bare posix_spawn of the same program to the same
// action; and velnor-settings adding one binding to a file of 100, against
// that program's start to its exit.
#include <BenchSettings.h>
#include <HomeProcess.h>
#include <PairedRun.h>
#include <ServerProcess.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A launch hotkey on F12 (any modifiers) running the trivial program on the
// FIFO.
BMessage LaunchSettings(const std::string& fifo) {
    std::string program = TRIVIAL_PROGRAM, path = fifo;
    char* argv[] = {program.data(), path.data(), nullptr};
    BMessage act, tester, entry, settings;
    LaunchCommandActuator(2, argv).Archive(&act, true);
    HasBitsFieldTester(0, 0).Archive(&tester, true);
    entry.AddInt32("key", 0x0d);
    entry.AddMessage("act", &act);
    entry.AddMessage("modtester", &tester);
    settings.AddMessage("spec", &entry);
    return settings;
}

// Reads the FIFO until a writer has opened and closed it: the program ran.
class StartSignal {
public:
    explicit StartSignal(std::string path) : fPath(std::move(path)) {
        if (mkfifo(fPath.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
    }
    ~StartSignal() { unlink(fPath.c_str()); }
    const std::string& Path() const { return fPath; }

    // Opens the reading end; the next Await waits for a writer's close.
    void Arm() {
        fRead = open(fPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fRead < 0)
            throw std::runtime_error("opening the start signal");
    }
    // False when no writer came and went within timeoutMs.
    bool Await(int timeoutMs) {
        pollfd fd = {fRead, POLLIN, 0};
        if (poll(&fd, 1, timeoutMs) != 1 || (fd.revents & POLLHUP) == 0)
            return false;
        close(fRead);
        return true;
    }
    void Await() {
        if (!Await(60000))
            throw std::runtime_error("the program did not run");
    }

private:
    std::string fPath;
    int fRead = -1;
};

// Starts a program in home (so that it finds the server's ports when the
// runtime folder lies there), its output dropped.
pid_t Spawn(const std::vector<std::string>& args, const std::string& home) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = SpawnInHome(args, home, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void Reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a program failed");
}

// Runs a program to its end.
void SpawnAndReap(const std::vector<std::string>& args, const std::string& home) {
    Reap(Spawn(args, home));
}

double NanosecondsOf(const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
        .count();
}

// velnor-settings adding a binding to a file of 100, the file put back
// before each add.
PairResult AddingABinding(const std::string& home) {
    BMessage settings = BeepSettings(100);
    std::string path = home + "/velnor_settings";
    auto add = [&] {
        if (!WriteFlattened(settings, path))
            throw std::runtime_error("cannot write the settings");
        return NanosecondsOf([&] {
            SpawnAndReap({VELNOR_SETTINGS, "add", "Tab control = *Beep"}, home);
        });
    };
    auto trivial = [&] { return NanosecondsOf([&] { SpawnAndReap({TRIVIAL_PROGRAM}, home); }); };
    for (int i = 0; i < 3; i++) {
        add();
        trivial();
    }
    return RunMeasuredPair(add, trivial, 41);
}

} // namespace

int main() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    char folder[] = "/tmp/velnor-start-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return 1;
    StartSignal started(std::string(folder) + "/started");
    {
        ServerProcess server(INPUT_SERVER, VELNOR_CATCHER, LaunchSettings(started.Path()));
        // The table is loaded once F12 launches.
        started.Arm();
        int tries = 0;
        do {
            if (++tries > 600)
                throw std::runtime_error("the launch hotkey never ran");
            server.Send("tap F12");
        } while (!started.Await(100));

        PairResult typing = RunPair(
            [&] {
                SpawnAndReap({DOVELNOR, "*InsertString Q"}, server.Folder());
                if (!server.AwaitOutput("[\"Q\"]"))
                    throw std::runtime_error("nothing typed");
            },
            [&] { SpawnAndReap({TRIVIAL_PROGRAM}, server.Folder()); }, 5, 9);
        PrintPair("P10",
                  "dovelnor start to its first typed event out of input_server vs a trivial "
                  "static program's start to its exit",
                  typing, "ns", 2);

        std::vector<pid_t> spawned;
        PairResult launch = RunPair(
            [&] {
                started.Arm();
                server.Send("tap F12");
                started.Await();
            },
            [&] {
                started.Arm();
                pid_t pid = Spawn({TRIVIAL_PROGRAM, started.Path()}, server.Folder());
                started.Await();
                spawned.push_back(pid);
            },
            5, 9);
        for (pid_t pid : spawned)
            Reap(pid);
        PrintPair("P11",
                  "launch hotkey key event in to the launched program's first action vs a bare "
                  "posix_spawn of it to the same action",
                  launch, "ns", 1.3);
    }
    std::string home = std::string(folder) + "/home";
    mkdir(home.c_str(), 0700);
    PrintPair("P13",
              "velnor-settings add of one binding to a 100-binding file vs a trivial static "
              "program's start to its exit",
              AddingABinding(home), "ns", 2);
    unlink((home + "/velnor_settings").c_str());
    rmdir(home.c_str());
    rmdir(folder);
    return 0;
}
