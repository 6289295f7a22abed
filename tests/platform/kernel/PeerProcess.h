// A port_peer child process for the cross-process tests: started by
// posix_spawn (fork and exec; never a bare fork in a threaded test), with
// its standard output read line by line under a deadline and its standard
// input held open until Finish or the destructor. It inherits this
// process's environment, or runs in the one given.
#pragma once

#include <OS.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class PeerProcess {
public:
    static std::string HelperPath() {
        const char* build = getenv("VELNOR_BUILD_DIR");
        return std::string(build != nullptr ? build : ".") +
               "/tests/platform/kernel/peer/port_peer";
    }

    explicit PeerProcess(const std::vector<std::string>& arguments,
                         const std::vector<std::string>* environment = nullptr) {
        int output[2];
        int input[2];
        if (pipe2(output, O_CLOEXEC) != 0 || pipe2(input, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        std::string path = HelperPath();
        std::vector<char*> argv;
        argv.push_back(path.data());
        std::vector<std::string> copies = arguments;
        for (std::string& argument : copies)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // A process group of its own: a test stops some peers, and the kernel
        // hangs up every stopped process of a group that is orphaned, as the
        // test's own group is when the suite runs detached from a terminal.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> variables =
            environment != nullptr ? *environment : std::vector<std::string>();
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&fPid, path.c_str(), &actions, &attributes, argv.data(),
                        environment != nullptr ? envp.data() : environ) != 0)
            fPid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        close(input[0]);
        fOutput = output[0];
        fInput = input[1];
    }

    ~PeerProcess() {
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fOutput >= 0)
            close(fOutput);
        if (fInput >= 0)
            close(fInput);
    }

    pid_t Pid() const { return fPid; }
    bool Started() const { return fPid > 0; }

    // The next line of output, without its newline; "" at end of output or
    // when the deadline passes.
    std::string ReadLine(bigtime_t timeout = 20000000) {
        bigtime_t deadline = system_time() + timeout;
        while (true) {
            size_t newline = fBuffered.find('\n');
            if (newline != std::string::npos) {
                std::string line = fBuffered.substr(0, newline);
                fBuffered.erase(0, newline + 1);
                return line;
            }
            bigtime_t left = deadline - system_time();
            struct pollfd entry = {fOutput, POLLIN, 0};
            if (left <= 0 || poll(&entry, 1, int(left / 1000) + 1) <= 0)
                return std::string();
            char chunk[256];
            ssize_t size = read(fOutput, chunk, sizeof(chunk));
            if (size <= 0)
                return std::string();
            fBuffered.append(chunk, size_t(size));
        }
    }

    bool WriteLine(const std::string& line) {
        std::string text = line + "\n";
        return fInput >= 0 && write(fInput, text.data(), text.size()) == ssize_t(text.size());
    }

    // Closes its standard input and waits for it to end; its exit status,
    // or -1 when it did not end before the deadline (it is then killed).
    int Finish(bigtime_t timeout = 20000000) {
        if (fInput >= 0) {
            close(fInput);
            fInput = -1;
        }
        return Wait(timeout);
    }

    int Wait(bigtime_t timeout = 20000000) {
        bigtime_t deadline = system_time() + timeout;
        while (fPid > 0 && !fExited) {
            int status;
            pid_t done = waitpid(fPid, &status, WNOHANG);
            if (done == fPid) {
                fExited = true;
                fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (system_time() > deadline) {
                kill(fPid, SIGKILL);
                waitpid(fPid, nullptr, 0);
                fExited = true;
                return -1;
            }
            snooze(5000);
        }
        return fStatus;
    }

    void Kill() {
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            Wait();
        }
    }

private:
    pid_t fPid = -1;
    int fOutput = -1;
    int fInput = -1;
    bool fExited = false;
    int fStatus = -1;
    std::string fBuffered;
};
