// The loop of a stand-in that speaks on the session bus while it takes its
// orders from standard input, one line at a time.
#pragma once

#include <systemd/sd-bus.h>

#include <poll.h>
#include <string>
#include <unistd.h>

// Serves bus between the lines, and calls onLine for each whole one. True
// once standard input has ended; false when poll fails or onLine does.
template <typename OnLine> bool ServeBusReadingLines(sd_bus* bus, OnLine onLine) {
    std::string pending;
    while (true) {
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0},
                         {sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}};
        if (poll(fds, 2, -1) < 0)
            return false;
        if (fds[0].revents == 0)
            continue;
        char chunk[256];
        const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
        if (count <= 0)
            return true;
        pending.append(chunk, static_cast<size_t>(count));
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!onLine(line))
                return false;
        }
    }
}
