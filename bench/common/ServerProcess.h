// A running input_server with the hotkey add-on for the benchmarks, in a
// home of its own: its event script is a FIFO written line by line, its
// output lines come through a pipe.
#pragma once

#include <Message.h>

#include <string>
#include <sys/types.h>

class ServerProcess {
public:
    // Writes settings as the add-on's settings file, then starts the server.
    // Throws when it cannot.
    ServerProcess(const char* inputServer, const char* addOn, const BMessage& settings);
    ~ServerProcess();

    pid_t Pid() const { return fPid; }
    const std::string& Folder() const { return fFolder; }
    const std::string& SettingsPath() const { return fSettings; }

    // Writes one line of the event script.
    void Send(const std::string& line);
    // Waits until text appears in the output (from what came since the last
    // wait); false after a minute, or when the server ended.
    bool AwaitOutput(const std::string& text);
    // Sends line every 50 ms until text appears in the output.
    bool SendUntil(const std::string& line, const std::string& text);

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

private:
    bool Read(const std::string& text, int timeoutMs);

    std::string fFolder;
    std::string fSettings;
    pid_t fPid = -1;
    int fOut = -1;
    int fScript = -1;
    std::string fLines;
};
