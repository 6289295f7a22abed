#include "EchoProcess.h"

#include <climits>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

EchoProcess::EchoProcess(const std::string& echoName, const std::string& replyName, int socket) {
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof(self) - 1) <= 0)
        return;
    std::string path = self;
    path = path.substr(0, path.rfind('/')) + "/port_echo";
    int output[2];
    if (pipe(output) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string own = echoName, reply = replyName, fd = std::to_string(socket);
    char* argv[] = {path.data(), own.data(), reply.data(), socket >= 0 ? fd.data() : nullptr,
                    nullptr};
    if (posix_spawn(&fPid, path.c_str(), &actions, nullptr, argv, environ) != 0)
        fPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    char ready[8] = {};
    fReady = fPid > 0 && read(output[0], ready, 6) == 6;
    close(output[0]);
    fPort = fReady ? find_port(echoName.c_str()) : -1;
}

EchoProcess::~EchoProcess() {
    if (fPid > 0) {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
}
