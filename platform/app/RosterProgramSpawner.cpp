#include <ProgramSpawner.h>

#include <ChildReaper.h>
#include <SessionScope.h>
#include <StorageStatus.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&fAttributes);
        posix_spawn_file_actions_init(&fActions);
    }
    ~SpawnAttributes() {
        posix_spawn_file_actions_destroy(&fActions);
        posix_spawnattr_destroy(&fAttributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    int Prepare(bool quiet, bool ownSession) {
        // Threads of this process may block signals (a looper, the input
        // server); the child starts with none blocked and none ignored.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        int error = posix_spawnattr_setsigmask(&fAttributes, &none);
        if (error == 0)
            error = posix_spawnattr_setsigdefault(&fAttributes, &all);
        if (error == 0)
            error = posix_spawnattr_setflags(
                &fAttributes, static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                 (ownSession ? POSIX_SPAWN_SETSID : 0)));
        // The input server may read its event script from standard input;
        // a child must not take it.
        if (error == 0)
            error =
                posix_spawn_file_actions_addopen(&fActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (error == 0 && quiet)
            error = posix_spawn_file_actions_addopen(&fActions, STDOUT_FILENO, "/dev/null",
                                                     O_WRONLY, 0);
        return error;
    }

    const posix_spawnattr_t* Attributes() const { return &fAttributes; }
    const posix_spawn_file_actions_t* Actions() const { return &fActions; }

private:
    posix_spawnattr_t fAttributes;
    posix_spawn_file_actions_t fActions;
};

// From the fork of a program that waits for its scope to its exec, only
// async-signal-safe calls run: another thread of this process may have held
// a lock at the fork that the child would never see released.

// Dispositions back to the default; the mask, which the parent had filled
// for the fork, stays full until the exec is near, so that no handler of
// this process's (the input server's) runs in the child.
void DefaultSignalsInChild() {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; signal++) {
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &action, nullptr);
    }
}

void WriteAll(int fd, const void* bytes, size_t size) {
    while (write(fd, bytes, size) < 0 && errno == EINTR) {
    }
}

// Reads exactly size bytes; false at the end of the pipe or on an error.
bool ReadAll(int fd, void* bytes, size_t size) {
    ssize_t count;
    while ((count = read(fd, bytes, size)) < 0 && errno == EINTR) {
    }
    return count == static_cast<ssize_t>(size);
}

// The program's side: waits at the gate until its scope is made (or the
// parent is gone), then becomes the program. An exec that fails reports
// its errno on the report pipe.
[[noreturn]] void BecomeProgram(const char* path, char* const* argv, int gate, int report,
                                bool quiet) {
    char go;
    ReadAll(gate, &go, 1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (quiet)
            dup2(null, STDOUT_FILENO);
        if (null > STDERR_FILENO)
            close(null);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(path, argv, environ);
    const int error = errno;
    WriteAll(report, &error, sizeof error);
    _exit(127);
}

class Pipe {
public:
    Pipe() { fOk = pipe2(fEnds, O_CLOEXEC) == 0; }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool Ok() const { return fOk; }
    int Read() const { return fEnds[0]; }
    int Write() const { return fEnds[1]; }
    void CloseRead() { Close(0); }
    void CloseWrite() { Close(1); }

private:
    void Close(int end) {
        if (fOk && fEnds[end] >= 0)
            close(fEnds[end]);
        fEnds[end] = -1;
    }
    int fEnds[2] = {-1, -1};
    bool fOk = false;
};

// A program that goes into a scope of its own under the user's systemd
// manager, so that stopping the service this process runs in does not stop
// it. It is forked here and waits at a gate until the scope is made (or
// this process is gone), so that nothing it starts is left behind in the
// service; an exec that fails reports its errno on the report pipe.
// Nothing when there are no descriptors left for the pipes it needs.
std::optional<status_t> SpawnIntoScope(const std::string& program, char* const* argv, bool quiet,
                                       pid_t* child) {
    Pipe gate;
    Pipe report;
    if (!gate.Ok() || !report.Ok())
        return std::nullopt;

    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid = fork();
    if (pid == 0) {
        DefaultSignalsInChild();
        setsid();
        close(gate.Write());
        close(report.Read());
        BecomeProgram(program.c_str(), argv, gate.Read(), report.Write(), quiet);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    gate.CloseRead();
    report.CloseWrite();
    if (pid < 0)
        return StatusFromErrno(forkError);
    ReapWhenEnded(pid);

    MoveIntoScope(pid, program);
    WriteAll(gate.Write(), "g", 1);
    gate.CloseWrite();
    int execError = 0;
    if (ReadAll(report.Read(), &execError, sizeof execError))
        return StatusFromErrno(execError);
    *child = pid;
    return B_OK;
}

} // namespace

status_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                      const SpawnOptions& options, pid_t* child) {
    if (program.empty() || args.empty())
        return B_BAD_VALUE;

    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const std::string path = options.searchPath && program.find('/') == std::string::npos
                                 ? FindProgramOnPath(program)
                                 : program;
    if (path.empty())
        return B_ENTRY_NOT_FOUND;
    pid_t pid = -1;
    // A detached program waits for a scope only where a manager may make
    // one; elsewhere it starts at once, in a session of its own.
    if (options.detached && SessionBusReachable()) {
        const std::optional<status_t> status =
            SpawnIntoScope(path, argv.data(), options.quiet, &pid);
        // Without descriptors for its pipes, the program still starts, in a
        // session of its own, outside any scope.
        if (status) {
            if (*status == B_OK && child != nullptr)
                *child = pid;
            return *status;
        }
    }

    // posix_spawn reports a failed exec itself, and copies nothing of this
    // process's memory for the child.
    SpawnAttributes attributes;
    int error = attributes.Prepare(options.quiet, options.detached);
    if (error == 0)
        error = posix_spawn(&pid, path.c_str(), attributes.Actions(), attributes.Attributes(),
                            argv.data(), environ);
    if (error != 0)
        return StatusFromErrno(error);

    ReapWhenEnded(pid);
    if (child != nullptr)
        *child = pid;
    return B_OK;
}

std::string FindProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos)
        return std::string();
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry is the current folder, as for a shell.
        std::string candidate = end > start ? folders.substr(start, end - start) : ".";
        candidate += '/';
        candidate += name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::string();
}

bool ProgramExists(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program);
    return !FindProgramOnPath(program).empty();
}

bool HasDesktopDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

} // namespace BPrivate
