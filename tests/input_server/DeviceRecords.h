// Linux input event records (struct input_event) as the tests write them to
// the files and FIFOs that stand in for input devices, and read them back
// from the one that stands in for the virtual device.
#pragma once

#include "../support/TemporaryFolder.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <vector>

inline std::string Record(uint16_t type, uint16_t code, int32_t value) {
    input_event record = {};
    record.type = type;
    record.code = code;
    record.value = value;
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

inline std::string Report() {
    return Record(EV_SYN, SYN_REPORT, 0);
}

inline std::string Key(uint16_t code, int32_t value) {
    return Record(EV_KEY, code, value) + Report();
}

inline std::string Tap(uint16_t code) {
    return Key(code, 1) + Key(code, 0);
}

// The whole records in bytes, in order.
inline std::vector<input_event> RecordsOf(const std::string& bytes) {
    std::vector<input_event> records(bytes.size() / sizeof(input_event));
    if (!records.empty())
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(input_event));
    return records;
}

// Files and FIFOs in a folder of the test's own that stand in for device
// nodes.
class DeviceFiles {
protected:
    std::string WriteFile(const std::string& name, const std::string& bytes) {
        std::string path = fFolder.Path(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string MakeFifo(const std::string& name) {
        std::string path = fFolder.Path(name);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
        return path;
    }

    // The server opens a FIFO without waiting for a writer; until it has, a
    // writer that does not wait cannot open it. -1 at the deadline.
    static int OpenFifoWriter(const std::string& path) {
        auto deadline = ChildProcess::Clock::now() + ChildProcess::kDeadline;
        int fd = -1;
        while ((fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               ChildProcess::Clock::now() < deadline)
            poll(nullptr, 0, 10);
        return fd;
    }

    TemporaryFolder fFolder{"devices"};
};
