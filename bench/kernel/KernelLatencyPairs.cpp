// Run in the kernel rig's guest (scripts/bench-table boots it): what a key
// costs on its way from a taken keyboard to the desktop, on a real kernel.
// A uinput keyboard is pressed and released; the time from just before the
// write to the kernel's timestamp of the same change read from the virtual
// device is taken for input_server --grab with the hotkey add-on and 1000
// hotkeys, and for a bare relay (grab the keyboard, read its records, write
// each to a uinput device of its own) in the same boot, in alternated
// rounds. Prints the row scripts/bench-table reads.
#include <BenchSettings.h>
#include <PairedRun.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int32 kKeys = 200;
constexpr int32 kRounds = 5;
constexpr char kKeyboardName[] = "Velnor latency keyboard";
constexpr char kRelayName[] = "Velnor bare relay";
constexpr char kVirtualName[] = "Velnor virtual input";

double Now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The event node of the device of that name, once there; empty after ten
// seconds.
std::string NodeNamed(const std::string& name) {
    for (int tries = 0; tries < 1000; tries++) {
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/input")) {
            std::string leaf = entry.path().filename();
            if (leaf.rfind("event", 0) != 0)
                continue;
            std::ifstream file(entry.path() / "device/name");
            std::string found;
            std::getline(file, found);
            if (found == name && std::filesystem::exists("/dev/input/" + leaf))
                return "/dev/input/" + leaf;
        }
        usleep(10000);
    }
    return "";
}

libevdev_uinput* MakeKeyboard(const char* name) {
    libevdev* device = libevdev_new();
    libevdev_set_name(device, name);
    for (unsigned code = KEY_ESC; code <= KEY_SLASH; code++)
        libevdev_enable_event_code(device, EV_KEY, code, nullptr);
    libevdev_uinput* keyboard = nullptr;
    int status =
        libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &keyboard);
    libevdev_free(device);
    if (status != 0)
        throw std::runtime_error(std::string("uinput: ") + std::strerror(-status));
    return keyboard;
}

// A reader of a node on the monotonic clock, as a desktop reads it.
int OpenReader(const std::string& node) {
    int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int clock = CLOCK_MONOTONIC;
    if (fd < 0 || ioctl(fd, EVIOCSCLOCKID, &clock) != 0)
        throw std::runtime_error("cannot read " + node);
    return fd;
}

// The kernel's timestamp, in ns, of the next change of code to value read
// from fd.
double AwaitChange(int fd, uint16 code, int32 value) {
    while (true) {
        pollfd entry = {fd, POLLIN, 0};
        if (poll(&entry, 1, 10000) != 1)
            throw std::runtime_error("no record out");
        input_event record;
        while (read(fd, &record, sizeof record) == ssize_t(sizeof record))
            if (record.type == EV_KEY && record.code == code && record.value == value)
                return double(record.input_event_sec) * 1e9 + double(record.input_event_usec) * 1e3;
    }
}

// The median time from a change written to the keyboard to its record out
// of the node read by out, over kKeys presses and releases.
double MedianLatency(libevdev_uinput* keyboard, int out) {
    std::vector<double> latencies;
    for (int32 i = 0; i < kKeys; i++) {
        int32 value = i % 2 == 0 ? 1 : 0;
        double before = Now();
        libevdev_uinput_write_event(keyboard, EV_KEY, KEY_Q, value);
        libevdev_uinput_write_event(keyboard, EV_SYN, SYN_REPORT, 0);
        latencies.push_back(AwaitChange(out, KEY_Q, value) - before);
        usleep(2000);
    }
    return BPrivate::Median(latencies);
}

// Grabs the keyboard's node and writes every record read from it to a
// uinput device of its own, until the node goes.
[[noreturn]] void Relay(const std::string& node) {
    int in = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || ioctl(in, EVIOCGRAB, 1) != 0)
        _exit(1);
    libevdev_uinput* relay = MakeKeyboard(kRelayName);
    int out = libevdev_uinput_get_fd(relay);
    input_event record;
    while (read(in, &record, sizeof record) == ssize_t(sizeof record))
        if (write(out, &record, sizeof record) != ssize_t(sizeof record))
            break;
    _exit(0);
}

// The median latency of a round through the device of that name, once
// the program that makes it has had time to take the keyboard; the warm-up
// keys before it fail, rather than measure, when it was not taken.
double RoundThrough(libevdev_uinput* keyboard, const char* outName) {
    int out = OpenReader(NodeNamed(outName));
    usleep(500000);
    MedianLatency(keyboard, out);
    double latency = MedianLatency(keyboard, out);
    close(out);
    return latency;
}

pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    return pid;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main() {
    std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "/root";
    std::filesystem::create_directories(home + "/.config");
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    if (!WriteFlattened(BeepSettings(1000), home + "/.config/velnor_settings"))
        throw std::runtime_error("cannot write the settings");
    libevdev_uinput* keyboard = MakeKeyboard(kKeyboardName);
    std::string node = NodeNamed(kKeyboardName);

    // A round of each at a time, alternated: the guest's speed follows the
    // host's load, which comes and goes within a boot, and would otherwise
    // fall on one side of the pair only.
    auto throughServer = [&] {
        pid_t server = Start({INPUT_SERVER, "--grab", "--devices", "--filter", VELNOR_CATCHER});
        double latency = RoundThrough(keyboard, kVirtualName);
        Stop(server);
        return latency;
    };
    auto bare = [&] {
        pid_t relay = fork();
        if (relay == 0)
            Relay(node);
        double latency = RoundThrough(keyboard, kRelayName);
        Stop(relay);
        return latency;
    };
    PairResult pair = RunMeasuredPair(throughServer, bare, kRounds);
    libevdev_uinput_destroy(keyboard);

    PrintPair("P14",
              "on a real kernel: a key from a taken keyboard to the virtual device, by the "
              "kernel's timestamps, with the add-on and 1000 hotkeys vs a bare relay",
              pair, "ns", 1.2);
    return 0;
}
