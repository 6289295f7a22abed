// A connection to a unix socket that carries text lines both ways, each
// read bounded by a deadline: how the host side of the kernel tests speaks
// to QEMU's monitor and to the agent in the guest.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class LineSocket {
public:
    using Clock = std::chrono::steady_clock;

    // Connects to the socket at PATH, trying again until the deadline while
    // it is not there yet or refuses (QEMU makes it as it starts), calling
    // BETWEEN_TRIES (which may throw to give up) before each new try.
    // Throws std::runtime_error at the deadline.
    LineSocket(const std::string& path, Clock::time_point deadline,
               const std::function<void()>& betweenTries = {});
    ~LineSocket();
    LineSocket(const LineSocket&) = delete;
    LineSocket& operator=(const LineSocket&) = delete;

    // Sends LINE and a newline.
    void Send(const std::string& line);
    // The next line, without its newline (nor a carriage return before it,
    // as a serial line sends). Throws std::runtime_error at the deadline or
    // when the peer closes first.
    std::string Receive(Clock::time_point deadline);
    // The same, but false when no line came by UNTIL or the peer has closed
    // (Closed() tells which).
    bool TryReceive(std::string* line, Clock::time_point until);
    bool Closed() const { return fClosed; }

private:
    std::string fPath;
    int fSocket = -1;
    std::string fPending;
    bool fClosed = false;
};
