// Starting things through the running add-on: dovelnor's start to the first
// event it types leaving input_server, against starting a trivial program
// linked to the platform library; and a launch hotkey's key event going in
// to the launched program running, against a bare posix_spawn of the same
// program.
#include <HomeProcess.h>
#include <PairedRun.h>
#include <ServerProcess.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <cstdio>
#include <fcntl.h>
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

// A launch hotkey on F12 (any modifiers) running /bin/sh -c ": > fifo".
BMessage LaunchSettings(const std::string& fifo) {
    std::string command = ": > " + fifo;
    char shell[] = "/bin/sh", flag[] = "-c";
    char* argv[] = {shell, flag, command.data(), nullptr};
    BMessage act, tester, entry, settings;
    LaunchCommandActuator(3, argv).Archive(&act, true);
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

// Runs a program to its end, in home (so that it finds the server's ports
// when the runtime folder lies there), its output dropped.
void SpawnAndReap(const std::vector<std::string>& args, const std::string& home) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = SpawnInHome(args, home, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (waitpid(pid, nullptr, 0) != pid)
        throw std::runtime_error("cannot run " + args[0]);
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
            [&] {
                SpawnAndReap({VELNOR_MESSAGE, "--help"}, server.Folder());
            },
            5, 9);
        PrintPair("P10",
                  "dovelnor start to its first typed event out of input_server vs starting a "
                  "program linked to the platform library",
                  typing, "ns", 2);

        PairResult launch = RunPair(
            [&] {
                started.Arm();
                server.Send("tap F12");
                started.Await();
            },
            [&] {
                started.Arm();
                SpawnAndReap({"/bin/sh", "-c", ": > " + started.Path()}, server.Folder());
                started.Await();
            },
            5, 9);
        PrintPair("P11", "launch hotkey key event in to the program running vs a bare posix_spawn",
                  launch, "ns", 1.5);
    }
    rmdir(folder);
    return 0;
}
