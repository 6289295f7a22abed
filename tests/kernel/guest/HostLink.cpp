#include "HostLink.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char kPort[] = "/dev/ttyS1";
constexpr std::chrono::seconds kDeadline{20};

// The port, raw: no echo, no line editing, no translation of line ends.
int Port() {
    static int fd = [] {
        int port = open(kPort, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (port < 0)
            throw std::runtime_error(std::string("cannot open ") + kPort + ": " +
                                     std::strerror(errno));
        termios mode = {};
        tcgetattr(port, &mode);
        cfmakeraw(&mode);
        tcsetattr(port, TCSANOW, &mode);
        tcflush(port, TCIOFLUSH);
        return port;
    }();
    return fd;
}

void Expect(const std::string& answer, const std::string& command) {
    if (answer.find("\"return\"") == std::string::npos)
        throw std::runtime_error("QEMU refused " + command + ": " + answer);
}

} // namespace

std::string HostLink::Command(const std::string& command) {
    int port = Port();
    std::string line = command + "\n";
    for (size_t done = 0; done < line.size();) {
        ssize_t count = write(port, line.data() + done, line.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error(std::string("writing to the host: ") + std::strerror(errno));
        done += static_cast<size_t>(count);
    }
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::string answer;
    while (answer.empty() || answer.back() != '\n') {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry = {port, POLLIN, 0};
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            throw std::runtime_error("the host did not answer " + command);
        char buffer[512];
        ssize_t count = read(port, buffer, sizeof buffer);
        if (count > 0)
            answer.append(buffer, static_cast<size_t>(count));
    }
    answer.pop_back();
    return answer;
}

void HostLink::Key(const std::string& qcode, bool down) {
    std::string command =
        R"({"execute":"input-send-event","arguments":{"events":[{"type":"key","data":{"down":)" +
        std::string(down ? "true" : "false") + R"(,"key":{"type":"qcode","data":")" + qcode +
        R"("}}}]}})";
    Expect(Command(command), command);
}

void HostLink::Plug(const std::string& driver, const std::string& id) {
    std::string command = R"({"execute":"device_add","arguments":{"driver":")" + driver +
                          R"(","bus":"usb.0","id":")" + id + R"("}})";
    Expect(Command(command), command);
}

void HostLink::Unplug(const std::string& id) {
    std::string command = R"({"execute":"device_del","arguments":{"id":")" + id + R"("}})";
    Expect(Command(command), command);
}
