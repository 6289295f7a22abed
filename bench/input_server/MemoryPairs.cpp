// What a hotkey costs the input server in resident memory: the real
// input_server with the add-on over a table of 1000 hotkeys against a table
// of one, after the first load and at the peak of a reload of the same
// size (the kernel's high-water mark, which takes in the old table, the new
// one and the settings being read).
#include <BenchSettings.h>
#include <ServerProcess.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

constexpr int32 kF11 = 0x0c;
constexpr int32 kF12 = 0x0d;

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

// Rewrites the settings in place with the same number of entries, the last
// one on F11, and waits for the reload.
void Reload(ServerProcess& server, int32 entries) {
    BMessage settings = BeepSettingsEndingWith(entries, kF11);
    std::string flat(size_t(settings.FlattenedSize()), '\0');
    settings.Flatten(flat.data(), ssize_t(flat.size()));
    int fd = open(server.SettingsPath().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || write(fd, flat.data(), flat.size()) != ssize_t(flat.size()))
        throw std::runtime_error("rewriting the settings");
    close(fd);
    if (!server.SendUntil("tap F11", "\"BEEP\""))
        throw std::runtime_error("no reload");
}

Memory Measure(int32 entries) {
    ServerProcess server(INPUT_SERVER, VELNOR_CATCHER, BeepSettingsEndingWith(entries, kF12));
    if (!server.SendUntil("tap F12", "\"BEEP\""))
        throw std::runtime_error("no first load");
    Memory memory;
    memory.loaded = StatusKiB(server.Pid(), "VmRSS:");
    Reload(server, entries);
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
