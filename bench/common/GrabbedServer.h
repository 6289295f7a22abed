// An input_server with --grab over a FIFO device and a FIFO virtual device,
// in a home of its own, for the benchmarks of what a grabbed desktop feels.
#pragma once

#include <Message.h>

#include <linux/input.h>

#include <string>
#include <sys/types.h>
#include <vector>

class GrabbedServer {
public:
    // Without filters when settings is NULL; else with the hotkey add-on
    // over those settings. Throws when it cannot start.
    explicit GrabbedServer(const BMessage* settings);
    ~GrabbedServer();

    // Writes records to the device, in one write.
    void Write(const std::vector<input_event>& records);
    // Reads exactly size bytes from the virtual device; throws after ten
    // seconds without them.
    std::string Read(size_t size);
    // Reads from the virtual device until nothing came for quietMs.
    std::string ReadUntilQuiet(int quietMs);

    GrabbedServer(const GrabbedServer&) = delete;
    GrabbedServer& operator=(const GrabbedServer&) = delete;

private:
    std::string fFolder;
    pid_t fPid = -1;
    int fIn = -1;
    int fOut = -1;
};

// One key change and its report.
std::vector<input_event> KeyRecords(uint16 code, int32 value);
