// What a hotkey costs the input server in resident memory: the real
// input_server with the add-on over a table of 1000 hotkeys against a table
// of one, after the first load and at the peak of a reload of the same
// size (the kernel's high-water mark, which takes in the old table, the new
// one and the settings being read).
#include <BenchSettings.h>
#include <HomeProcess.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <InterfaceDefs.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int32 kF11 = 0x0c;
constexpr int32 kF12 = 0x0d;

// entries - 1 beeps on keys no keyboard has, and one on key, each under
// control, so that a tap of key beeps once the table is loaded.
BMessage SettingsEndingWith(int32 entries, int32 key) {
    BMessage settings = BeepSettings(entries - 1);
    BMessage entry;
    entry.AddInt32("key", key);
    BMessage act;
    BeepCommandActuator(0, nullptr).Archive(&act, true);
    entry.AddMessage("act", &act);
    BMessage tester;
    HasBitsFieldTester(0, 0).Archive(&tester, true);
    entry.AddMessage("modtester", &tester);
    settings.AddMessage("spec", &entry);
    return settings;
}

// The "VmRSS:" or "VmHWM:" line of a process's status, in KiB.
double StatusKiB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stod(line.substr(field.size()));
    throw std::runtime_error("no " + field + " in the status");
}

struct Memory {
    double loaded; // resident after the first load, KiB
    double peak;   // the high-water mark after a reload, KiB
};

// input_server with the add-on reading its script from a FIFO, its output
// from a pipe.
class Server {
public:
    explicit Server(int32 entries) {
        char folder[] = "/tmp/velnor-memory-bench.XXXXXX";
        if (mkdtemp(folder) == nullptr)
            throw std::runtime_error("mkdtemp");
        fFolder = folder;
        fSettings = fFolder + "/velnor_settings";
        WriteFlattened(SettingsEndingWith(entries, kF12), fSettings);
        std::string script = fFolder + "/script";
        if (mkfifo(script.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        fPid = SpawnInHome({INPUT_SERVER, "--filter", VELNOR_CATCHER, "--events", script}, fFolder,
                           &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        fOut = out[0];
        fScript = open(script.c_str(), O_WRONLY | O_CLOEXEC);
        if (fScript < 0)
            throw std::runtime_error("opening the script");
    }
    ~Server() {
        close(fScript);
        int status;
        waitpid(fPid, &status, 0);
        close(fOut);
        std::error_code ignored;
        std::filesystem::remove_all(fFolder, ignored);
    }

    pid_t Pid() const { return fPid; }

    // Taps key until its beep comes out: the table that binds it is loaded.
    void AwaitBeepOf(const char* keyName) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string tap = std::string("tap ") + keyName + "\n";
        while (std::chrono::steady_clock::now() < deadline) {
            if (write(fScript, tap.data(), tap.size()) != ssize_t(tap.size()))
                throw std::runtime_error("writing the script");
            pollfd fd = {fOut, POLLIN, 0};
            while (poll(&fd, 1, 50) == 1) {
                char buffer[4096];
                ssize_t count = read(fOut, buffer, sizeof buffer);
                if (count <= 0)
                    throw std::runtime_error("input_server ended");
                fLines.append(buffer, size_t(count));
                if (fLines.find("\"BEEP\"") != std::string::npos) {
                    fLines.clear();
                    return;
                }
                if (fLines.size() > 4096)
                    fLines.erase(0, fLines.size() - 64);
            }
        }
        throw std::runtime_error("no beep");
    }

    // Rewrites the settings in place with the same number of entries, the
    // last one on F11, and waits for the reload.
    void Reload(int32 entries) {
        BMessage settings = SettingsEndingWith(entries, kF11);
        std::string flat(size_t(settings.FlattenedSize()), '\0');
        settings.Flatten(flat.data(), ssize_t(flat.size()));
        int fd = open(fSettings.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0 || write(fd, flat.data(), flat.size()) != ssize_t(flat.size()))
            throw std::runtime_error("rewriting the settings");
        close(fd);
        AwaitBeepOf("F11");
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

private:
    std::string fFolder;
    std::string fSettings;
    pid_t fPid = -1;
    int fOut = -1;
    int fScript = -1;
    std::string fLines;
};

Memory Measure(int32 entries) {
    Server server(entries);
    server.AwaitBeepOf("F12");
    Memory memory;
    memory.loaded = StatusKiB(server.Pid(), "VmRSS:");
    server.Reload(entries);
    memory.peak = StatusKiB(server.Pid(), "VmHWM:");
    return memory;
}

void PrintRow(const char* what, double large, double small, int32 hotkeys) {
    double perHotkey = (large - small) / hotkeys;
    std::printf("P6\t%s\t%.0f KiB\t%.0f KiB\t%+.2f KiB a hotkey\t<= 0.5 KiB a hotkey\t%s\n", what,
                large, small, perHotkey, perHotkey <= 0.5 ? "met" : "not met");
}

} // namespace

int main() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    constexpr int32 kHotkeys = 1000;
    Memory one = Measure(1);
    Memory many = Measure(kHotkeys + 1);
    PrintRow("input_server resident memory, 1000 hotkeys more vs one hotkey", many.loaded,
             one.loaded, kHotkeys);
    PrintRow("the same at its peak, a reload of as many included", many.peak, one.peak, kHotkeys);
    return 0;
}
