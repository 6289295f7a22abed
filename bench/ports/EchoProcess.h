// port_echo (beside the running program) in a process of its own, for the
// port benchmarks.
#pragma once

#include <OS.h>

#include <string>
#include <sys/types.h>

// Serves the port echoName and answers to replyName ("-": nowhere); with a
// socket (a SOCK_SEQPACKET end this process passes on), echoes its packets
// too. Port() is negative when it did not start.
class EchoProcess {
public:
    EchoProcess(const std::string& echoName, const std::string& replyName, int socket = -1);
    ~EchoProcess();

    port_id Port() const { return fPort; }
    pid_t Pid() const { return fPid; }

    EchoProcess(const EchoProcess&) = delete;
    EchoProcess& operator=(const EchoProcess&) = delete;

private:
    pid_t fPid = -1;
    bool fReady = false;
    port_id fPort = -1;
};
