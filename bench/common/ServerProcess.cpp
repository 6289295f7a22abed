#include "ServerProcess.h"

#include "BenchSettings.h"
#include "HomeProcess.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

ServerProcess::ServerProcess(const char* inputServer, const char* addOn, const BMessage& settings) {
    char folder[] = "/tmp/velnor-server-bench.XXXXXX";
    if (mkdtemp(folder) == nullptr)
        throw std::runtime_error("mkdtemp");
    fFolder = folder;
    fSettings = fFolder + "/velnor_settings";
    std::string script = fFolder + "/script";
    int out[2];
    if (!WriteFlattened(settings, fSettings) || mkfifo(script.c_str(), 0600) != 0 ||
        pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot prepare the server's files");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    fPid = SpawnInHome({inputServer, "--filter", addOn, "--events", script}, fFolder, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    fOut = out[0];
    fScript = open(script.c_str(), O_WRONLY | O_CLOEXEC);
    if (fScript < 0)
        throw std::runtime_error("opening the script");
}

ServerProcess::~ServerProcess() {
    close(fScript);
    waitpid(fPid, nullptr, 0);
    close(fOut);
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
}

void ServerProcess::Send(const std::string& line) {
    std::string text = line + "\n";
    if (write(fScript, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("writing the script");
}

bool ServerProcess::Read(const std::string& text, int timeoutMs) {
    pollfd fd = {fOut, POLLIN, 0};
    // What came after the text found last may hold this one already.
    for (bool first = true; first || poll(&fd, 1, timeoutMs) == 1; first = false) {
        if (!first) {
            char buffer[4096];
            ssize_t count = read(fOut, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            fLines.append(buffer, size_t(count));
        }
        size_t found = fLines.find(text);
        if (found != std::string::npos) {
            fLines.erase(0, found + text.size());
            return true;
        }
        // Keep what could be the start of text.
        if (fLines.size() > text.size())
            fLines.erase(0, fLines.size() - text.size());
    }
    return false;
}

bool ServerProcess::AwaitOutput(const std::string& text) {
    return Read(text, 60000);
}

bool ServerProcess::SendUntil(const std::string& line, const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        Send(line);
        if (Read(text, 50))
            return true;
    }
    return false;
}
