// kernel_rig: boots Debian's kernel under QEMU with an initramfs of the
// build's programs and runs the guest's cases there, on a real kernel with
// evdev, uinput and an i8042 keyboard. Serves the guest's requests to the
// host (QMP commands: keys of the emulated keyboard, USB devices plugged
// in and out) over a second serial port, keeps the guest's console in a
// file and prints it, and fails when the guest did not run its cases to
// their end.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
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
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] =
    "Usage: kernel_rig --out DIR [--name NAME] [--kernel FILE --modules DIR]\n"
    "                  [--module NAME]... [--file PATH]... [--shard I/N]\n"
    "                  [--timeout SECONDS] [--accel tcg|kvm] -- PROGRAM [ARG]...\n"
    "\n"
    "Boots the kernel of linux-image-amd64 (by default the newest /boot/vmlinuz-*\n"
    "with its modules in /lib/modules) under qemu-system-x86_64 with an initramfs\n"
    "that holds busybox, the modules named and the files named with their\n"
    "libraries, and runs PROGRAM there. The guest asks the host for QMP\n"
    "commands over its second serial port (/dev/ttyS1), one JSON line each,\n"
    "and gets the answer as one line. The console goes to DIR/NAME.console and\n"
    "to standard output. With --shard I/N the guest's GoogleTest program runs\n"
    "its I-th of N parts. Exits 0 once the guest ran PROGRAM to its end,\n"
    "whatever PROGRAM answered; 1 when it could not boot or run it in time.\n";

constexpr char kEndMarker[] = "velnor-kernel-rig: the cases ended with status ";

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "kernel_rig: %s\n", why.c_str());
    std::exit(1);
}

struct Options {
    fs::path out;
    std::string name = "boot";
    fs::path kernel;
    fs::path modules;
    std::vector<std::string> moduleNames;
    std::vector<std::string> files;
    std::string shard;
    int timeoutSeconds = 600;
    std::string accel = "tcg";
    std::vector<std::string> program;
};

// Whether a comes before b, runs of digits compared as numbers.
bool NumbersFirst(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t endA = a.find_first_not_of("0123456789", i);
            size_t endB = b.find_first_not_of("0123456789", j);
            unsigned long long x = std::stoull(a.substr(i, endA - i));
            unsigned long long y = std::stoull(b.substr(j, endB - j));
            if (x != y)
                return x < y;
            i = endA == std::string::npos ? a.size() : endA;
            j = endB == std::string::npos ? b.size() : endB;
        } else if (a[i] != b[j]) {
            return a[i] < b[j];
        } else {
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

// The newest kernel of /boot that has its modules installed.
void FindKernel(Options* options) {
    if (!options->kernel.empty())
        return;
    std::vector<std::string> releases;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/boot", error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("vmlinuz-", 0) == 0 &&
            fs::exists("/lib/modules/" + name.substr(8) + "/modules.dep"))
            releases.push_back(name.substr(8));
    }
    if (releases.empty())
        Fail("no kernel in /boot with its modules in /lib/modules: scripts/setup installs "
             "linux-image-amd64");
    // Debian's releases compare by their numbers: 6.1.0-10 after 6.1.0-9.
    std::sort(releases.begin(), releases.end(), NumbersFirst);
    options->kernel = "/boot/vmlinuz-" + releases.back();
    options->modules = "/lib/modules/" + releases.back();
}

Options Parse(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (option == "--") {
            ++i;
            break;
        }
        if (i + 1 == argc)
            Fail(option + " needs a value; see --help");
        std::string value = argv[++i];
        if (option == "--out")
            options.out = value;
        else if (option == "--name")
            options.name = value;
        else if (option == "--kernel")
            options.kernel = value;
        else if (option == "--modules")
            options.modules = value;
        else if (option == "--module")
            options.moduleNames.push_back(value);
        else if (option == "--file")
            options.files.push_back(value);
        else if (option == "--shard")
            options.shard = value;
        else if (option == "--timeout")
            options.timeoutSeconds = std::stoi(value);
        else if (option == "--accel")
            options.accel = value;
        else
            Fail("unknown option " + option + "; see --help");
    }
    options.program.assign(argv + i, argv + argc);
    if (options.out.empty() || options.program.empty())
        Fail("--out and a program to run are needed; see --help");
    if (options.kernel.empty() != options.modules.empty())
        Fail("--kernel and --modules go together");
    return options;
}

// A word for the guest's shell, quoted so that it stays one word.
std::string ShellWord(const std::string& word) {
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

pid_t Spawn(const std::vector<std::string>& argv, const char* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output != nullptr)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output,
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int status = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0)
        Fail("cannot run " + argv[0] + ": " + std::strerror(status) +
             (argv[0].find("qemu") != std::string::npos
                  ? " (scripts/setup installs qemu-system-x86)"
                  : ""));
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void MakeInitramfs(const Options& options, const fs::path& image) {
    fs::path config = options.out / (options.name + ".conf");
    std::ofstream conf(config);
    conf << "# What the init runs, written by kernel_rig.\n";
    size_t slash = options.shard.find('/');
    if (slash != std::string::npos)
        conf << "export GTEST_SHARD_INDEX=" << options.shard.substr(0, slash)
             << " GTEST_TOTAL_SHARDS=" << options.shard.substr(slash + 1) << "\n";
    conf << "run_cases() {\n   ";
    for (const std::string& word : options.program)
        conf << ' ' << ShellWord(word);
    conf << "\n}\n";
    conf.close();

    std::vector<std::string> argv = {VELNOR_RIG_SOURCE_DIR "/make-initramfs", image.string(),
                                     options.modules.string(), VELNOR_RIG_SOURCE_DIR "/init",
                                     config.string()};
    for (const std::string& module : options.moduleNames)
        argv.insert(argv.end(), {"-m", module});
    for (const std::string& file : options.files)
        argv.insert(argv.end(), {"-f", file});
    argv.insert(argv.end(), {"-f", options.program[0]});
    if (WaitFor(Spawn(argv, nullptr)) != 0)
        Fail("cannot make the initramfs");
}

// Connects to a socket QEMU makes as it starts.
int Connect(const fs::path& path, pid_t qemu, Clock::time_point deadline) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    while (true) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return fd;
        close(fd);
        int status = 0;
        if (waitpid(qemu, &status, WNOHANG) == qemu)
            Fail("QEMU ended as it started; what it said is above");
        if (Clock::now() > deadline)
            Fail("QEMU made no socket " + path.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Lines read from a socket as they come.
class LineReader {
public:
    explicit LineReader(int fd) : fFd(fd) {}
    int Fd() const { return fFd; }

    // Reads what is there; false at the end of the stream.
    bool Fill() {
        char buffer[4096];
        ssize_t count = read(fFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            return true;
        if (count <= 0)
            return false;
        fPending.append(buffer, static_cast<size_t>(count));
        return true;
    }

    bool Next(std::string* line) {
        size_t end = fPending.find('\n');
        if (end == std::string::npos)
            return false;
        *line = fPending.substr(0, end);
        fPending.erase(0, end + 1);
        if (!line->empty() && line->back() == '\r')
            line->pop_back();
        return true;
    }

private:
    int fFd;
    std::string fPending;
};

void WriteLine(int fd, const std::string& line) {
    std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            Fail(std::string("writing to QEMU: ") + std::strerror(errno));
        done += static_cast<size_t>(count);
    }
}

// The QEMU monitor: one command at a time, its answer skipping the events
// that come between.
class Monitor {
public:
    Monitor(int fd, Clock::time_point deadline) : fReader(fd), fDeadline(deadline) {
        Answer(); // the greeting
        Command(R"({"execute":"qmp_capabilities"})");
    }

    std::string Command(const std::string& command) {
        WriteLine(fReader.Fd(), command);
        return Answer();
    }

private:
    std::string Answer() {
        std::string line;
        while (true) {
            while (fReader.Next(&line)) {
                nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
                if (answer.is_object() && !answer.contains("event"))
                    return answer.dump();
            }
            pollfd entry = {fReader.Fd(), POLLIN, 0};
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(fDeadline - Clock::now());
            if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0 ||
                !fReader.Fill())
                Fail("the QEMU monitor did not answer; what QEMU said is above");
        }
    }

    LineReader fReader;
    Clock::time_point fDeadline;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

int main(int argc, char** argv) {
    Options options = Parse(argc, argv);
    FindKernel(&options);
    fs::create_directories(options.out);
    fs::path image = options.out / (options.name + ".cpio");
    fs::path console = options.out / (options.name + ".console");
    fs::path qmpPath = options.out / (options.name + ".qmp");
    fs::path hostPath = options.out / (options.name + ".host");
    for (const fs::path& path : {console, qmpPath, hostPath})
        fs::remove(path);
    MakeInitramfs(options, image);

    Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // No network, no display, no firmware ROMs: the PC's own i8042 with its
    // keyboard and mouse, a USB controller for keyboards plugged in later,
    // the console on the first serial port and the host's link on the
    // second.
    std::vector<std::string> qemu = {"qemu-system-x86_64",
                                     "-accel",
                                     options.accel,
                                     "-m",
                                     "512",
                                     "-nodefaults",
                                     "-no-reboot",
                                     "-display",
                                     "none",
                                     "-kernel",
                                     options.kernel.string(),
                                     "-initrd",
                                     image.string(),
                                     "-append",
                                     "console=ttyS0 panic=-1 quiet loglevel=3",
                                     "-chardev",
                                     "file,id=console,path=" + console.string(),
                                     "-serial",
                                     "chardev:console",
                                     "-chardev",
                                     "socket,id=host,path=" + hostPath.string() +
                                         ",server=on,wait=off",
                                     "-serial",
                                     "chardev:host",
                                     "-qmp",
                                     "unix:" + qmpPath.string() + ",server=on,wait=off",
                                     "-device",
                                     "qemu-xhci,id=usb"};
    pid_t pid = Spawn(qemu, nullptr);
    Monitor monitor(Connect(qmpPath, pid, deadline), deadline);
    LineReader host(Connect(hostPath, pid, deadline));

    bool timedOut = false;
    int qemuStatus = -1;
    while (true) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            qemuStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (Clock::now() > deadline) {
            timedOut = true;
            kill(pid, SIGKILL);
            WaitFor(pid);
            break;
        }
        pollfd entry = {host.Fd(), POLLIN, 0};
        if (poll(&entry, 1, 100) > 0 && !host.Fill()) {
            // QEMU closed the link: it is going away.
            qemuStatus = WaitFor(pid);
            break;
        }
        std::string request;
        while (host.Next(&request))
            if (!request.empty())
                WriteLine(host.Fd(), monitor.Command(request));
    }

    std::string output = ReadFile(console);
    std::fwrite(output.data(), 1, output.size(), stdout);
    if (timedOut)
        Fail("the guest did not end within " + std::to_string(options.timeoutSeconds) +
             " seconds; its console is above and in " + console.string());
    if (output.find(kEndMarker) == std::string::npos)
        Fail("the guest ended (QEMU's status " + std::to_string(qemuStatus) +
             ") before it ran its cases to their end; its console is above and in " +
             console.string());
    return 0;
}
