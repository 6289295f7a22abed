// A connection to a unix socket that carries text lines both ways, each
// read bounded by a deadline: how the host side of the kernel tests speaks
// to QEMU's monitor and to the agent in the guest.
#pragma once

#include <chrono>
#include <string>

class LineSocket {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the socket at PATH, trying again until the deadline while
    // it is not there yet or refuses (QEMU makes it as it starts). Throws
    // std::runtime_error at the deadline.
    LineSocket(const std::string& path, Clock::time_point deadline);
    ~LineSocket();
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    // Sends LINE and a newline.
    void Send(const std::string& line);
    // The next line, without its newline. Throws std::runtime_error at the
    // deadline or when the peer closes first.
    std::string Receive(Clock::time_point deadline);

private:
    std::string fPath;
    int fSocket = -1;
    std::string fPending;
};
