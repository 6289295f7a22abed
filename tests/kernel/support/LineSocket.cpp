#include "LineSocket.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

int ConnectOnce(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("the socket path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    close(fd);
    return -1;
}

} // namespace

LineSocket::LineSocket(const std::string& path, Clock::time_point deadline,
                       const std::function<void()>& betweenTries)
    : fPath(path) {
    while ((fSocket = ConnectOnce(path)) < 0) {
        if (Clock::now() > deadline)
            throw std::runtime_error("cannot connect to " + path + ": " + std::strerror(errno));
        if (betweenTries)
            betweenTries();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LineSocket::~LineSocket() {
    close(fSocket);
}

void LineSocket::Send(const std::string& line) {
    std::string text = line + "\n";
    for (size_t done = 0; done < text.size();) {
        ssize_t count = send(fSocket, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            throw std::runtime_error("writing to " + fPath + ": " + std::strerror(errno));
        done += static_cast<size_t>(count);
    }
}

std::string LineSocket::Receive(Clock::time_point deadline) {
    std::string line;
    if (!TryReceive(&line, deadline))
        throw std::runtime_error(fClosed ? fPath + " closed the connection"
                                         : "no answer from " + fPath + " in time");
    return line;
}

bool LineSocket::TryReceive(std::string* line, Clock::time_point until) {
    size_t end;
    while ((end = fPending.find('\n')) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (fClosed || left.count() <= 0)
            return false;
        pollfd fd{fSocket, POLLIN, 0};
        int ready = poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error("poll " + fPath + ": " + std::strerror(errno));
        if (ready <= 0)
            continue;
        char chunk[65536];
        ssize_t count = read(fSocket, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            fClosed = true;
        else
            fPending.append(chunk, static_cast<size_t>(count));
    }
    *line = fPending.substr(0, end);
    fPending.erase(0, end + 1);
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}
