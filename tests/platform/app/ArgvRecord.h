// Reading what the argv-recorder test program wrote, waiting for it with a
// deadline.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ArgvRecord {

inline std::string RecorderPath() {
    const char* build = std::getenv("VELNOR_BUILD_DIR");
    return std::string(build != nullptr ? build : ".") + "/tests/bin/argv-recorder";
}

// The recorded vector, argv[0] first, once the file exists; nothing when it
// has not appeared before the deadline.
inline std::optional<std::vector<std::string>>
WaitFor(const std::string& record, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    const auto giveUp = std::chrono::steady_clock::now() + deadline;
    while (access(record.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > giveUp)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream file(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        args.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

} // namespace ArgvRecord
