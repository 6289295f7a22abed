// Reading input devices in the guest the way a desktop does: an event node
// found by its device's name, its records read with their kernel
// timestamps (on the monotonic clock), and the records shown by name.
#pragma once

#include <linux/input.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace Evdev {

using Clock = std::chrono::steady_clock;
// How long a case waits for what it expects before it fails.
constexpr std::chrono::seconds kDeadline{15};

// The event node (/dev/input/eventN) of the device named name, waiting
// for it to appear; empty when none has by the deadline.
std::string NodeNamed(const std::string& name,
                      Clock::time_point deadline = Clock::now() + kDeadline);
// Whether no device named name is there now.
bool NoNodeNamed(const std::string& name);

// A record by name, "EV_KEY KEY_A 1"; a report's end is "SYN_REPORT".
std::string Describe(const input_event& record);
// The records of each report, without its SYN_REPORT and without EV_MSC
// (the scan codes a keyboard sends beside its keys), as "EV_KEY KEY_A 1,
// EV_KEY KEY_B 1"; one entry per report.
std::vector<std::string> Reports(const std::vector<input_event>& records);

// Whether a LED of the device at node is lit, as the kernel keeps it.
bool LedLit(const std::string& node, unsigned led);
// Waits, with the deadline, until the LED is as wanted.
bool LedBecomes(const std::string& node, unsigned led, bool lit);

// Now on the clock of the records.
timeval Now();
bool Before(const timeval& a, const timeval& b);

class Reader {
public:
    // Opens path to read; throws when it cannot.
    explicit Reader(const std::string& path);
    ~Reader();

    // Takes the device for this reader alone (EVIOCGRAB); false when
    // another reader has it.
    bool Grab();
    void Ungrab();
    int Fd() const { return fFd; }
    const std::string& Path() const { return fPath; }

    // Reads until a record that the condition holds for has come; false
    // at the deadline or when the device goes away first. Every record
    // read is kept.
    bool ReadUntil(const std::function<bool(const input_event&)>& condition,
                   Clock::time_point deadline = Clock::now() + kDeadline);
    // Reads until the report described (as Reports gives it) has come.
    bool ReadUntilReport(const std::string& report,
                         Clock::time_point deadline = Clock::now() + kDeadline);
    // Reads until the device goes away; false when it is still there at
    // the deadline.
    bool ReadUntilGone(Clock::time_point deadline = Clock::now() + kDeadline);
    // Reads what has come so far, without waiting.
    void ReadPending();
    // Whether the device is gone (read answers ENODEV).
    bool Gone() const { return fGone; }

    const std::vector<input_event>& Records() const { return fRecords; }
    std::vector<std::string> Reports() const { return Evdev::Reports(fRecords); }
    void Clear() { fRecords.clear(); }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

private:
    bool ReadSome(int timeoutMilliseconds);

    std::string fPath;
    int fFd;
    bool fGone = false;
    std::vector<input_event> fRecords;
};

} // namespace Evdev
