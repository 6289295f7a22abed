// A real X server of the test's own: Xvfb with one screen of the size
// asked for, on a display number it picks itself (-displayfd), listening on
// no network. It is stopped when this goes.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

class XvfbDisplay {
public:
    // Starts Xvfb with a screen of size ("1280x720") and waits, 20 seconds
    // at most, until it says which display it took.
    explicit XvfbDisplay(const std::string& size) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string screen = size + "x24";
        std::vector<std::string> words = {"Xvfb", "-displayfd", "3",   "-screen", "0",
                                          screen, "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&fPid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0)
            fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string said;
        while (fPid > 0 && said.find('\n') == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd fd = {fds[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char chunk[16];
            ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got <= 0)
                break;
            said.append(chunk, static_cast<size_t>(got));
        }
        close(fds[0]);
        if (said.find('\n') != std::string::npos)
            fName = ":" + said.substr(0, said.find('\n'));
    }

    ~XvfbDisplay() {
        if (fPid <= 0)
            return;
        kill(fPid, SIGTERM);
        waitpid(fPid, nullptr, 0);
    }

    // ":N", or empty when Xvfb could not be started.
    const std::string& Name() const { return fName; }

    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

private:
    pid_t fPid = -1;
    std::string fName;
};
