// The input server's throughput on an event script: 500,000 `tap` lines (a
// million events) through the real input_server with no filter, its lines
// written to /dev/null, against writing the same million lines through a
// buffer of 64 KiB (what any program that only prints lines does); and the
// same script through the hotkey add-on with 1000 hotkeys, 22 of them bound
// to the typed key under conditions that fail, against no filter. Both count
// CPU time.
#include <PairedRun.h>

#include <BenchSettings.h>
#include <HomeProcess.h>
#include <TemporaryFolder.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <InterfaceDefs.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kTaps = 500000;

std::string Script(int32 taps) {
    std::string script;
    for (int32 i = 0; i < taps; i++)
        script += "tap a\n";
    return script;
}

// Runs input_server over the script, its output to outPath, in a home of
// the folder's own; with the add-on when withAddOn. Answers the CPU time it
// took, in nanoseconds: on a loaded machine the time it waited for a core
// says nothing about it.
double RunServer(const TemporaryFolder& folder, const std::string& script, bool withAddOn,
                 const char* outPath) {
    std::vector<std::string> args = {INPUT_SERVER, "--events", script};
    if (withAddOn)
        args.insert(args.end(), {"--filter", VELNOR_CATCHER});
    else
        args.push_back("--no-filters");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = SpawnInHome(args, folder.Path(), &actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("input_server failed");
    return CpuNanoseconds(usage);
}

// The CPU time of writing the lines, a million in all, over and over, to
// /dev/null through a buffer of 64 KiB.
double BufferedWrites(const std::vector<std::string>& lines) {
    constexpr size_t kBufferSize = 65536;
    std::string buffer;
    buffer.reserve(kBufferSize);
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    timespec start, end;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    for (int32 i = 0; i < 2 * kTaps; i++) {
        const std::string& line = lines[size_t(i) % lines.size()];
        if (buffer.size() + line.size() > kBufferSize) {
            if (write(fd, buffer.data(), buffer.size()) < 0)
                break;
            buffer.clear();
        }
        buffer += line;
    }
    if (!buffer.empty() && write(fd, buffer.data(), buffer.size()) < 0)
        buffer.clear();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    close(fd);
    return double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
}

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line + "\n");
    if (lines.empty())
        throw std::runtime_error("no lines in " + path);
    return lines;
}

// 1000 hotkeys: 22 on the key the script types (a) under conditions its
// taps never meet (control held), the rest on keys no keyboard has.
BMessage SettingsWithFailingHotkeysOnA() {
    constexpr int32 kKeyA = 0x3c;
    constexpr int32 kOnA = 22;
    BMessage settings = BeepSettings(1000 - kOnA);
    for (int32 i = 0; i < kOnA; i++) {
        BMessage entry, act, tester;
        entry.AddInt32("key", kKeyA);
        BeepCommandActuator(0, nullptr).Archive(&act, true);
        entry.AddMessage("act", &act);
        HasBitsFieldTester(B_CONTROL_KEY, 0).Archive(&tester, true);
        entry.AddMessage("modtester", &tester);
        settings.AddMessage("spec", &entry);
    }
    return settings;
}

} // namespace

int main() {
    TemporaryFolder folder("velnor-script-bench");
    if (!WriteFlattened(SettingsWithFailingHotkeysOnA(), folder.Path("velnor_settings")))
        throw std::runtime_error("cannot write the settings");

    // The lines themselves, from a short run.
    std::string sample = folder.Path("sample.events");
    WriteFile(sample, Script(1000));
    std::string sampleOut = folder.Path("sample.out");
    RunServer(folder, sample, false, sampleOut.c_str());
    std::vector<std::string> lines = LinesOf(sampleOut);

    std::string script = folder.Path("taps.events");
    WriteFile(script, Script(kTaps));
    PairResult bare = RunMeasuredPair([&] { return RunServer(folder, script, false, "/dev/null"); },
                                      [&] { return BufferedWrites(lines); }, 3);
    PrintPair("P7",
              "input_server with no filter, 500,000 tap lines, vs writing its million lines "
              "through a buffer",
              bare, "ns", 4);
    PairResult addOn =
        RunMeasuredPair([&] { return RunServer(folder, script, true, "/dev/null"); },
                        [&] { return RunServer(folder, script, false, "/dev/null"); }, 5);
    PrintPair("P7b",
              "the same through the add-on with 1000 hotkeys, 22 on the typed key with failing "
              "conditions, vs no filter",
              addOn, "ns", 1.1);
    return 0;
}
