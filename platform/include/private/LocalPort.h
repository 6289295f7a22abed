// LocalPort: the queue of one port, held in memory by the process that
// created it. Local callers use it directly; the port server uses it on
// behalf of other processes.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace BPrivate {

struct PortMessage {
    int32 code = 0;
    std::vector<char> body;
    // The process that wrote the message: loopers trust pointer fields only
    // from their own process.
    team_id sender = -1;
};

// The absolute system_time() at which a wait with these flags gives up, or
// B_INFINITE_TIMEOUT.
bigtime_t PortDeadline(uint32 flags, bigtime_t timeout);

class LocalPort {
public:
    // Called while waiting, every few milliseconds: true ends the wait with
    // B_CANCELED (a remote caller that hung up).
    using Abandoned = std::function<bool()>;

    LocalPort(port_id id, int32 capacity, const char* name);

    port_id Id() const { return fId; }
    const std::string& Name() const { return fName; }

    // Appends a message written by sender, waiting until deadline for room:
    // B_OK, B_TIMED_OUT (the port unchanged), B_BAD_PORT_ID once closed or
    // deleted.
    status_t Put(int32 code, const void* buffer, size_t size, bigtime_t deadline, team_id sender,
                 const Abandoned& abandoned = nullptr);
    // Takes the oldest message, waiting until deadline for one: B_OK,
    // B_TIMED_OUT, B_BAD_PORT_ID once deleted, or closed and empty.
    status_t Take(PortMessage* message, bigtime_t deadline, const Abandoned& abandoned = nullptr);
    // The size of the oldest message, waiting like Take, or an error.
    ssize_t PeekSize(bigtime_t deadline, const Abandoned& abandoned = nullptr);

    ssize_t Count();
    // Every message ever put in, taken or not.
    int64 PutCount();
    bool IsClosed();
    void GetInfo(port_info* info, bool* closed);

    // No more writes; readers drain what is queued. B_BAD_PORT_ID if closed
    // already.
    status_t Close();
    // Drops what is queued and fails every waiter.
    void Delete();

private:
    // Waits, locked, until a message is queued: B_OK with one at the front,
    // B_TIMED_OUT, B_CANCELED, or B_BAD_PORT_ID once deleted, or closed and
    // empty.
    status_t WaitForMessage(std::unique_lock<std::mutex>& lock, bigtime_t deadline,
                            const Abandoned& abandoned);
    // Waits on condition until ready() or the deadline; false on timeout,
    // with *cancelled set when abandoned() ended the wait.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   bigtime_t deadline, const Abandoned& abandoned, bool* cancelled,
                   const std::function<bool()>& ready);

    const port_id fId;
    const int32 fCapacity;
    const std::string fName;

    std::mutex fMutex;
    std::condition_variable fNotEmpty;
    std::condition_variable fNotFull;
    std::deque<PortMessage> fQueue;
    int64 fPutCount = 0;
    bool fClosed = false;
    bool fDeleted = false;
};

} // namespace BPrivate
