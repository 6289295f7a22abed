// The agent in a test guest: reads requests from a virtio-serial port, runs
// each as a shell command as root or as a user, and answers what it printed
// and how it ended. The host's side is tests/kernel/support/GuestChannel.h,
// which describes the lines both ways. Requests run one after another.
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <poll.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] = "usage: kernel_guest_agent [--port PATH] [--session-environment FILE]\n"
                      "Runs the shell commands that the host of a kernel test sends through the\n"
                      "virtio-serial port PATH (default /dev/virtio-ports/org.velnor.agent) and\n"
                      "answers their exit status and output. A user's commands get HOME, USER,\n"
                      "XDG_RUNTIME_DIR, the session bus and the lines NAME=VALUE of FILE.\n";

struct Settings {
    std::string port = "/dev/virtio-ports/org.velnor.agent";
    std::vector<std::string> sessionEnvironment;
};

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
    bool timedOut = false;
};

std::vector<std::string> ReadEnvironmentFile(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos)
            lines.push_back(line);
    return lines;
}

std::vector<std::string> EnvironmentFor(const passwd& user, const Settings& settings) {
    std::string home = user.pw_dir;
    std::vector<std::string> environment{"PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
                                         "HOME=" + home, "USER=" + std::string(user.pw_name),
                                         "LOGNAME=" + std::string(user.pw_name), "LANG=C.UTF-8"};
    if (user.pw_uid != 0) {
        std::string runtime = "/run/user/" + std::to_string(user.pw_uid);
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
        environment.insert(environment.end(), settings.sessionEnvironment.begin(),
                           settings.sessionEnvironment.end());
    }
    return environment;
}

// In the child: becomes USER in a session of its own, so that a time limit
// kills all it started, and runs the command.
[[noreturn]] void RunAs(const passwd& user, const std::string& command,
                        const std::vector<std::string>& environment) {
    setsid();
    if (initgroups(user.pw_name, user.pw_gid) != 0 || setgid(user.pw_gid) != 0 ||
        setuid(user.pw_uid) != 0) {
        std::fprintf(stderr, "kernel_guest_agent: cannot become %s: %s\n", user.pw_name,
                     std::strerror(errno));
        _exit(126);
    }
    if (chdir(user.pw_dir) != 0)
        (void)chdir("/");
    std::vector<char*> variables;
    for (const std::string& variable : environment)
        variables.push_back(const_cast<char*>(variable.c_str()));
    variables.push_back(nullptr);
    execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), variables.data());
    std::fprintf(stderr, "kernel_guest_agent: cannot run /bin/sh: %s\n", std::strerror(errno));
    _exit(127);
}

void AppendFrom(int& fd, std::string& into) {
    char chunk[4096];
    ssize_t count = read(fd, chunk, sizeof chunk);
    if (count > 0) {
        into.append(chunk, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
    }
}

Outcome Run(const passwd& user, const std::string& command, const std::string& input,
            std::chrono::milliseconds timeout, const Settings& settings) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
    std::vector<std::string> environment = EnvironmentFor(user, settings);
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (child == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        RunAs(user, command, environment);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    fcntl(in[1], F_SETFL, O_NONBLOCK);
    int toChild = in[1];
    size_t written = 0;
    if (input.empty()) {
        close(toChild);
        toChild = -1;
    }
    int fromChild[2] = {out[0], err[0]};
    Outcome outcome;
    Clock::time_point deadline = Clock::now() + timeout;
    int status = 0;
    bool exited = false;
    // Ends when the command has ended and its outputs are drained, or as
    // soon as it has ended if something it left running holds them open.
    while (!exited || fromChild[0] >= 0 || fromChild[1] >= 0) {
        if (!exited && waitpid(child, &status, WNOHANG) == child)
            exited = true;
        if (!exited && Clock::now() > deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            exited = true;
            outcome.timedOut = true;
        }
        pollfd fds[3] = {
            {fromChild[0], POLLIN, 0}, {fromChild[1], POLLIN, 0}, {toChild, POLLOUT, 0}};
        int ready = poll(fds, 3, exited ? 0 : 20);
        if (ready <= 0 && exited)
            break;
        if (fds[0].revents != 0)
            AppendFrom(fromChild[0], outcome.output);
        if (fds[1].revents != 0)
            AppendFrom(fromChild[1], outcome.errors);
        if (fds[2].revents != 0) {
            ssize_t count = write(toChild, input.data() + written, input.size() - written);
            if (count > 0)
                written += static_cast<size_t>(count);
            if ((count < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(toChild);
                toChild = -1;
            }
        }
    }
    for (int fd : {fromChild[0], fromChild[1], toChild})
        if (fd >= 0)
            close(fd);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

nlohmann::json Answer(const nlohmann::json& request, const Settings& settings) {
    nlohmann::json answer{{"id", request.value("id", -1L)}};
    std::string name = request.at("user").get<std::string>();
    passwd* user = getpwnam(name.c_str());
    if (user == nullptr) {
        answer["error"] = "no user " + name;
        return answer;
    }
    Outcome outcome =
        Run(*user, request.at("command").get<std::string>(), request.value("input", std::string()),
            std::chrono::milliseconds(request.value("timeout_ms", 60000L)), settings);
    answer["status"] = outcome.status;
    answer["output"] = outcome.output;
    answer["errors"] = outcome.errors;
    answer["timed_out"] = outcome.timedOut;
    return answer;
}

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return; // the host went away; it asks again when it comes back
        done += static_cast<size_t>(count);
    }
}

void Serve(const Settings& settings) {
    int port = open(settings.port.c_str(), O_RDWR | O_CLOEXEC);
    if (port < 0)
        throw std::runtime_error("cannot open " + settings.port + ": " + std::strerror(errno));
    std::string pending;
    while (true) {
        char chunk[65536];
        ssize_t count = read(port, chunk, sizeof chunk);
        if (count < 0 && errno != EINTR && errno != EAGAIN)
            throw std::runtime_error("reading " + settings.port + ": " + std::strerror(errno));
        if (count <= 0) {
            // No host on the other end yet: the port reads as ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        pending.append(chunk, static_cast<size_t>(count));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
            nlohmann::json answer;
            try {
                answer = Answer(request, settings);
            } catch (const std::exception& error) {
                // Under the request's id, so that the host hears of it at once.
                long id = request.is_object() ? request.value("id", -1L) : -1L;
                answer = {{"id", id}, {"error", error.what()}};
            }
            WriteAll(port,
                     answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    try {
        for (int i = 1; i < argc; ++i) {
            std::string argument = argv[i];
            if (argument == "--help") {
                std::cout << kUsage;
                return 0;
            }
            if ((argument == "--port" || argument == "--session-environment") && i + 1 < argc) {
                std::string value = argv[++i];
                if (argument == "--port")
                    settings.port = value;
                else
                    settings.sessionEnvironment = ReadEnvironmentFile(value);
                continue;
            }
            std::cerr << "kernel_guest_agent: unknown argument " << argument << "\n" << kUsage;
            return 2;
        }
        std::signal(SIGPIPE, SIG_IGN);
        Serve(settings);
    } catch (const std::exception& error) {
        std::cerr << "kernel_guest_agent: " << error.what() << "\n";
        return 1;
    }
}
