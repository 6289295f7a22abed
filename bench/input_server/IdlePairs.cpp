// What an idle input_server costs the machine: the real input_server with the
// add-on and 1000 hotkeys, once its settings are loaded, left alone for 30
// seconds. Every thread's context switches are counted (each is a wake-up,
// or a preemption of one) together with the process's CPU time; a server
// with nothing to do should do nothing.
#include <BenchSettings.h>
#include <ServerProcess.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

constexpr int32 kF12 = 0x0d;
constexpr std::chrono::seconds kIdle{30};

struct Usage {
    double switches = 0; // voluntary and involuntary, every thread
    double cpuMs = 0;
};

Usage UsageOf(pid_t pid) {
    Usage usage;
    std::string process = "/proc/" + std::to_string(pid);
    for (const auto& task : std::filesystem::directory_iterator(process + "/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                usage.switches += std::stod(line.substr(line.find(':') + 1));
    }
    std::ifstream stat(process + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's closing parenthesis; utime and stime are
    // the 12th and 13th of them.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && rest >> field; i++)
        if (i >= 12)
            ticks += std::stod(field);
    usage.cpuMs = ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    return usage;
}

} // namespace

int main() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    ServerProcess server(INPUT_SERVER, VELNOR_CATCHER, BeepSettingsEndingWith(1001, kF12));
    if (!server.SendUntil("tap F12", "\"BEEP\""))
        throw std::runtime_error("the settings were never loaded");
    // The beep's line comes out before the command that wrote it is over:
    // the window opens once a second has gone by without a switch.
    Usage before = UsageOf(server.Pid());
    for (int second = 0; second < 10; second++) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Usage settled = UsageOf(server.Pid());
        bool quiet = settled.switches == before.switches;
        before = settled;
        if (quiet)
            break;
    }
    std::this_thread::sleep_for(kIdle);
    Usage after = UsageOf(server.Pid());
    double seconds = double(kIdle.count());
    double wakeUps = (after.switches - before.switches) / seconds;
    std::printf("P12\tidle input_server with the add-on and 1000 hotkeys, %.0f s: context switches "
                "a second, CPU\t%.2f a second\t%.0f ms CPU\t-\t0 a second\t%s\n",
                seconds, wakeUps, after.cpuMs - before.cpuMs, wakeUps == 0 ? "met" : "not met");
    return 0;
}
