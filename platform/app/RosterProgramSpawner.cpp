#include <ProgramSpawner.h>

#include <StorageStatus.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace BPrivate {

namespace {

// One short-lived thread per child: it only waits for the child's end.
void ReapInBackground(pid_t child) {
    try {
        std::thread([child] {
            int status;
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the child is left for init to reap once this
        // process ends, which is all that can be done.
    }
}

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

    int Prepare(bool quiet) {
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
            error = posix_spawnattr_setflags(&fAttributes,
                                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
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

    SpawnAttributes attributes;
    int error = attributes.Prepare(options.quiet);
    pid_t pid = -1;
    if (error == 0) {
        const bool search = options.searchPath && program.find('/') == std::string::npos;
        error = search ? posix_spawnp(&pid, program.c_str(), attributes.Actions(),
                                      attributes.Attributes(), argv.data(), environ)
                       : posix_spawn(&pid, program.c_str(), attributes.Actions(),
                                     attributes.Attributes(), argv.data(), environ);
    }
    if (error != 0)
        return StatusFromErrno(error);

    ReapInBackground(pid);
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
