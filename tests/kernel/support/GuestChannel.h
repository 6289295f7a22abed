// The host's side of the link to the agent in a guest (guest_agent/): runs
// shell commands there as root or as a user and brings back what they
// printed and how they ended. One JSON line each way over a virtio-serial
// port that QEMU offers the host as a unix socket:
//   {"id": 7, "user": "velnor", "command": "id -un", "input": "", "timeout_ms": 60000}
//   {"id": 7, "status": 0, "output": "velnor\n", "errors": "", "timed_out": false}
#pragma once

#include "LineSocket.h"

#include <chrono>
#include <string>

struct GuestRun {
    int status; // the exit status, 128 + the signal for a command killed by one
    std::string output;
    std::string errors;
    bool timedOut; // the command was killed at its time limit
};

class GuestChannel {
public:
    using Clock = LineSocket::Clock;

    // Connects to the socket of the agent's port; throws std::runtime_error
    // when QEMU offers none before the deadline. The agent itself may not
    // be up yet: see WaitForAgent.
    GuestChannel(const std::string& path, Clock::time_point deadline);

    // Asks until the agent answers; throws std::runtime_error at the deadline.
    void WaitForAgent(Clock::time_point deadline);

    // Runs COMMAND with /bin/sh -c in the guest as USER, its standard input
    // INPUT, and kills it (and all it started in its session) after TIMEOUT.
    // USER's commands get the environment of that user's desktop session.
    // Throws std::runtime_error when the agent does not answer in time.
    GuestRun Run(const std::string& user, const std::string& command,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60),
                 const std::string& input = "");

private:
    // Sends one request and waits for the answer that carries its id, past
    // any answer to an earlier request that was given up on.
    GuestRun Ask(const std::string& user, const std::string& command,
                 std::chrono::milliseconds timeout, const std::string& input,
                 Clock::time_point deadline);

    LineSocket fSocket;
    long fNextId;
};

// What a GuestRun was, for a failing assertion's message.
std::string Describe(const GuestRun& run);
