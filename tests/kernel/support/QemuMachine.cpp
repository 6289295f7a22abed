#include "QemuMachine.h"

#include "QmpClient.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

pid_t RunningPid(const std::string& pidFile) {
    std::ifstream file(pidFile);
    pid_t pid = 0;
    if (!(file >> pid) || pid <= 0 || kill(pid, 0) != 0)
        return 0;
    return pid;
}

bool WaitForEnd(pid_t pid, Clock::time_point deadline) {
    while (kill(pid, 0) == 0) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

} // namespace

std::vector<std::string> QemuMachine::CommandLine() const {
    // Software emulation: KVM, where the host has it, made no progress in
    // the boots tried, while TCG boots Debian's kernel in seconds.
    std::vector<std::string> line{"qemu-system-x86_64",
                                  "-accel",
                                  "tcg",
                                  "-m",
                                  std::to_string(memoryMiB),
                                  "-smp",
                                  std::to_string(cpus),
                                  "-kernel",
                                  kernel,
                                  "-initrd",
                                  initrd,
                                  "-append",
                                  kernelCommandLine,
                                  "-display",
                                  "none",
                                  "-vga",
                                  "none",
                                  "-no-reboot",
                                  "-nic",
                                  "none",
                                  "-serial",
                                  "file:" + serialLog,
                                  "-monitor",
                                  "none",
                                  "-qmp",
                                  "unix:" + monitorSocket + ",server=on,wait=off",
                                  "-pidfile",
                                  pidFile};
    for (const std::string& disk : disks) {
        line.push_back("-drive");
        line.push_back("file=" + disk + ",format=raw,if=virtio,snapshot=on");
    }
    if (!ports.empty()) {
        line.push_back("-device");
        line.push_back("virtio-serial");
    }
    int number = 0;
    for (const auto& [name, socket] : ports) {
        std::string id = "port" + std::to_string(number++);
        line.push_back("-chardev");
        line.push_back("socket,id=" + id + ",path=" + socket + ",server=on,wait=off");
        line.push_back("-device");
        line.push_back("virtserialport,chardev=" + id + ",name=" + name);
    }
    return line;
}

void QemuMachine::StartDetached(const std::string& log, std::chrono::seconds lifetime) const {
    std::vector<std::string> line{"timeout", "--kill-after=5", std::to_string(lifetime.count())};
    for (const std::string& word : CommandLine())
        line.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : line)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    unlink(pidFile.c_str());
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        setsid();
        int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int nothing = open("/dev/null", O_RDONLY);
        if (output < 0 || nothing < 0)
            _exit(127);
        dup2(nothing, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // QEMU writes its pid file once it runs; a failed start ends the child.
    Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
    while (RunningPid(pidFile) == 0) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            throw std::runtime_error("qemu-system-x86_64 did not start: see " + log);
        if (Clock::now() > deadline)
            throw std::runtime_error("qemu-system-x86_64 wrote no pid file in time: see " + log);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void QemuMachine::Stop(const std::string& monitorSocket, const std::string& pidFile) {
    pid_t pid = RunningPid(pidFile);
    if (pid == 0)
        return;
    try {
        QmpClient(monitorSocket, Clock::now() + std::chrono::seconds(5)).Execute("quit");
    } catch (const std::runtime_error&) {
        // It ends as it answers, or does not answer: the wait below decides.
    }
    if (!WaitForEnd(pid, Clock::now() + std::chrono::seconds(20))) {
        kill(pid, SIGKILL);
        WaitForEnd(pid, Clock::now() + std::chrono::seconds(10));
    }
}
