#include "Evdev.h"

#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace {

std::string NameOf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[256] = {};
    int result = ioctl(fd, EVIOCGNAME(sizeof name - 1), name);
    close(fd);
    return result < 0 ? std::string() : std::string(name);
}

std::vector<std::string> EventNodes() {
    std::vector<std::string> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/input", error))
        if (entry.path().filename().string().rfind("event", 0) == 0)
            nodes.push_back(entry.path().string());
    return nodes;
}

} // namespace

std::string Evdev::NodeNamed(const std::string& name, Clock::time_point deadline) {
    while (true) {
        for (const std::string& node : EventNodes())
            if (NameOf(node) == name)
                return node;
        if (Clock::now() > deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool Evdev::NoNodeNamed(const std::string& name) {
    for (const std::string& node : EventNodes())
        if (NameOf(node) == name)
            return false;
    return true;
}

std::string Evdev::Describe(const input_event& record) {
    const char* type = libevdev_event_type_get_name(record.type);
    const char* code = libevdev_event_code_get_name(record.type, record.code);
    std::string text = type != nullptr ? type : "type " + std::to_string(record.type);
    if (record.type == EV_SYN && record.code == SYN_REPORT)
        return "SYN_REPORT";
    text += " ";
    text += code != nullptr ? code : std::to_string(record.code);
    return text + " " + std::to_string(record.value);
}

std::vector<std::string> Evdev::Reports(const std::vector<input_event>& records) {
    std::vector<std::string> reports;
    std::string report;
    for (const input_event& record : records) {
        if (record.type == EV_SYN && record.code == SYN_REPORT) {
            if (!report.empty())
                reports.push_back(report);
            report.clear();
        } else if (record.type != EV_MSC) {
            report += (report.empty() ? "" : ", ") + Describe(record);
        }
    }
    return reports;
}

bool Evdev::LedLit(const std::string& node, unsigned led) {
    int fd = open(node.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char bits[LED_CNT / 8 + 1] = {};
    bool lit = fd >= 0 && ioctl(fd, EVIOCGLED(sizeof bits), bits) >= 0 &&
               ((bits[led / 8] >> (led % 8)) & 1) != 0;
    if (fd >= 0)
        close(fd);
    return lit;
}

bool Evdev::LedBecomes(const std::string& node, unsigned led, bool lit) {
    auto deadline = Clock::now() + kDeadline;
    while (LedLit(node, led) != lit) {
        if (Clock::now() >= deadline)
            return false;
        usleep(20000);
    }
    return true;
}

timeval Evdev::Now() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return timeval{now.tv_sec, now.tv_nsec / 1000};
}

bool Evdev::Before(const timeval& a, const timeval& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_usec < b.tv_usec;
}

Evdev::Reader::Reader(const std::string& path)
    : fPath(path), fFd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fFd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    int clock = CLOCK_MONOTONIC;
    ioctl(fFd, EVIOCSCLOCKID, &clock);
}

Evdev::Reader::~Reader() {
    close(fFd);
}

bool Evdev::Reader::Grab() {
    return ioctl(fFd, EVIOCGRAB, 1) == 0;
}

void Evdev::Reader::Ungrab() {
    ioctl(fFd, EVIOCGRAB, 0);
}

bool Evdev::Reader::ReadSome(int timeoutMilliseconds) {
    pollfd entry = {fFd, POLLIN, 0};
    if (poll(&entry, 1, timeoutMilliseconds) <= 0)
        return false;
    input_event records[64];
    ssize_t count = read(fFd, records, sizeof records);
    if (count < 0) {
        fGone = fGone || errno == ENODEV;
        return false;
    }
    fRecords.insert(fRecords.end(), records,
                    records + static_cast<size_t>(count) / sizeof(input_event));
    return count > 0;
}

bool Evdev::Reader::ReadUntil(const std::function<bool(const input_event&)>& condition,
                              Clock::time_point deadline) {
    size_t looked = 0;
    while (true) {
        for (; looked < fRecords.size(); ++looked)
            if (condition(fRecords[looked]))
                return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || fGone)
            return false;
        ReadSome(static_cast<int>(left.count()));
    }
}

bool Evdev::Reader::ReadUntilReport(const std::string& report, Clock::time_point deadline) {
    // Called once for each record, in order, from the first one kept.
    std::string current;
    return ReadUntil(
        [&](const input_event& record) {
            if (record.type == EV_SYN && record.code == SYN_REPORT) {
                bool found = current == report;
                current.clear();
                return found;
            }
            if (record.type != EV_MSC)
                current += (current.empty() ? "" : ", ") + Describe(record);
            return false;
        },
        deadline);
}

bool Evdev::Reader::ReadUntilGone(Clock::time_point deadline) {
    ReadUntil([](const input_event&) { return false; }, deadline);
    return fGone;
}

void Evdev::Reader::ReadPending() {
    while (ReadSome(0)) {
    }
}
