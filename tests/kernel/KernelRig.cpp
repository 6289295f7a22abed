// kernel_rig: boots Debian's kernel under QEMU with an initramfs of the
// build's programs and runs the guest's cases there, on a real kernel with
// evdev, uinput and an i8042 keyboard. Serves the guest's requests to the
// host (QMP commands: keys of the emulated keyboard, USB devices plugged
// in and out) over a second serial port, keeps the guest's console in a
// file and prints it, and fails when the guest did not run its cases to
// their end.
#include "support/DebianKernel.h"
#include "support/LineSocket.h"
#include "support/QmpClient.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kUsage[] =
    "Usage: kernel_rig --out DIR [--name NAME] [--kernel FILE --modules DIR]\n"
    "                  [--module NAME]... [--file PATH]...\n"
    "                  [--timeout SECONDS] [--accel tcg|kvm] [--cpus N]\n"
    "                  -- PROGRAM [ARG]...\n"
    "\n"
    "Boots the kernel of linux-image-amd64 (by default the newest /boot/vmlinuz-*\n"
    "with its modules in /lib/modules) under qemu-system-x86_64 with an initramfs\n"
    "that holds busybox, the modules named and the files named with their\n"
    "libraries, and runs PROGRAM there, on N processors (1 to 8; 1 unless\n"
    "--cpus says). The guest asks the host for QMP commands over its second\n"
    "serial port (/dev/ttyS1), one JSON line each, and gets the answer as one\n"
    "line. The console goes to DIR/NAME.console and to standard output.\n"
    "Exits 0 once the guest ran PROGRAM to its end,\n"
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
    int timeoutSeconds = 600;
    std::string accel = "tcg";
    std::string cpus = "1";
    std::vector<std::string> program;
};

// The newest kernel of /boot that has its modules installed, unless
// --kernel named one.
void FindKernel(Options* options) {
    if (!options->kernel.empty())
        return;
    try {
        DebianKernel kernel = FindDebianKernel();
        options->kernel = kernel.image;
        options->modules = kernel.modules;
    } catch (const std::runtime_error& error) {
        Fail(error.what());
    }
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
        else if (option == "--timeout")
            options.timeoutSeconds = std::stoi(value);
        else if (option == "--accel")
            options.accel = value;
        else if (option == "--cpus" && value.size() == 1 && value[0] >= '1' && value[0] <= '8')
            options.cpus = value;
        else if (option == "--cpus")
            Fail("--cpus takes a number from 1 to 8, not " + value);
        else
            Fail("unknown option " + option + "; see --help");
    }
    options.program.assign(argv + i, argv + argc);
    // The guest has the files at their own absolute paths.
    for (std::string& file : options.files)
        file = fs::absolute(file).string();
    if (!options.program.empty())
        options.program[0] = fs::absolute(options.program[0]).string();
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

// Passes one request of the guest to the monitor and answers the reply.
std::string Relay(QmpClient& monitor, const std::string& request) {
    nlohmann::json parsed = nlohmann::json::parse(request, nullptr, false);
    if (parsed.is_discarded())
        return nlohmann::json{
            {"error", {{"class", "GenericError"}, {"desc", "not JSON: " + request}}}}
            .dump();
    try {
        return monitor.Request(parsed).dump();
    } catch (const std::runtime_error& error) {
        Fail(std::string("the QEMU monitor did not answer (") + error.what() +
             "); what QEMU said is above");
    }
}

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
                                     "-smp",
                                     options.cpus,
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
    // QEMU makes its sockets as it starts; one that ends first made none.
    auto qemuEnded = [pid] {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            Fail("QEMU ended as it started; what it said is above");
    };
    std::unique_ptr<QmpClient> monitor;
    std::unique_ptr<LineSocket> host;
    try {
        monitor = std::make_unique<QmpClient>(qmpPath.string(), deadline, qemuEnded);
        host = std::make_unique<LineSocket>(hostPath.string(), deadline, qemuEnded);
    } catch (const std::runtime_error& error) {
        Fail(std::string("cannot reach QEMU: ") + error.what());
    }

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
        std::string request;
        if (host->TryReceive(&request, Clock::now() + std::chrono::milliseconds(100))) {
            if (!request.empty())
                host->Send(Relay(*monitor, request));
        } else if (host->Closed()) {
            // QEMU closed the link: it is going away.
            qemuStatus = WaitFor(pid);
            break;
        }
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
