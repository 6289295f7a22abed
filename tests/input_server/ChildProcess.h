// A program run as a real child process for a test: its standard input is a
// pipe the test writes, its standard output and error are collected. Every
// wait has a deadline, so a hung child fails the test instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDeadline{30};

    explicit ChildProcess(const std::vector<std::string>& argv) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        int status = posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        fIn = in[1];
        fOut = out[0];
        fErr = err[0];
        if (status != 0) {
            fPid = -1;
            throw std::runtime_error("posix_spawn " + argv[0] + ": " + std::strerror(status));
        }
    }

    ~ChildProcess() {
        CloseInput();
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        close(fOut);
        close(fErr);
    }

    void Write(const std::string& text) {
        for (size_t done = 0; done < text.size();) {
            ssize_t count = write(fIn, text.data() + done, text.size() - done);
            if (count <= 0)
                throw std::runtime_error("writing to the child");
            done += static_cast<size_t>(count);
        }
    }

    void CloseInput() {
        if (fIn >= 0)
            close(fIn);
        fIn = -1;
    }

    pid_t Pid() const { return fPid; }
    void Signal(int signal) { kill(fPid, signal); }

    // Waits until standard output (or error) holds text; false at the
    // deadline or when the outputs end first.
    bool WaitForOutput(const std::string& text) { return WaitFor(fOutput, text); }
    bool WaitForOutput(const std::string& text, Clock::duration within) {
        return WaitFor(fOutput, text, 0, within);
    }
    bool WaitForErrors(const std::string& text) { return WaitFor(fErrors, text); }
    // The same, for text that standard error (or output) holds past its
    // first from bytes: something said again after a point.
    bool WaitForErrorsAfter(size_t from, const std::string& text) {
        return WaitFor(fErrors, text, from);
    }
    bool WaitForOutputAfter(size_t from, const std::string& text) {
        return WaitFor(fOutput, text, from);
    }

    // Reads both outputs to their end and answers the exit status (-1 on
    // timeout, 128 + signal for a child killed by one).
    int Finish() {
        Clock::time_point deadline = Clock::now() + kDeadline;
        CloseInput();
        while (ReadSome(deadline)) {
        }
        if (fOut >= 0 || fErr >= 0)
            return -1;
        int status = 0;
        while (true) {
            pid_t done = waitpid(fPid, &status, WNOHANG);
            if (done == fPid)
                break;
            if (Clock::now() > deadline)
                return -1;
            poll(nullptr, 0, 10);
        }
        fExited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& Output() const { return fOutput; }
    const std::string& Errors() const { return fErrors; }

    std::vector<std::string> OutputLines() const {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = fOutput.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(fOutput.substr(start, end - start));
        return lines;
    }

private:
    bool WaitFor(const std::string& collected, const std::string& text, size_t start = 0,
                 Clock::duration within = kDeadline) {
        Clock::time_point deadline = Clock::now() + within;
        // Only what came since the last look can complete a match, so a long
        // output is not searched again from its start after every read.
        for (size_t from = start; collected.find(text, from) == std::string::npos;) {
            from = std::max(
                start, collected.size() > text.size() ? collected.size() - text.size() + 1 : 0);
            if (!ReadSome(deadline))
                return false;
        }
        return true;
    }

    // Reads what is there from either output; false when both have ended or
    // the deadline passed.
    bool ReadSome(Clock::time_point deadline) {
        if (fOut < 0 && fErr < 0)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd fds[2] = {{fOut, POLLIN, 0}, {fErr, POLLIN, 0}};
        int ready = poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0)
            return errno == EINTR;
        if (ready == 0)
            return false;
        ReadInto(fds[0], fOut, fOutput);
        ReadInto(fds[1], fErr, fErrors);
        return true;
    }

    static void ReadInto(const pollfd& fd, int& own, std::string& into) {
        if (fd.fd < 0 || fd.revents == 0)
            return;
        char chunk[4096];
        ssize_t count = read(fd.fd, chunk, sizeof chunk);
        if (count > 0) {
            into.append(chunk, static_cast<size_t>(count));
        } else {
            close(own);
            own = -1;
        }
    }

    pid_t fPid = -1;
    int fIn = -1;
    int fOut = -1;
    int fErr = -1;
    bool fExited = false;
    std::string fOutput;
    std::string fErrors;
};
