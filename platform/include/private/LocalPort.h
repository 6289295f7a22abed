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
    LocalPort(port_id id, int32 capacity, const char* name);

    // Called with the port after every change that may let a waiting call
    // go on (a message queued or taken, the port closed or deleted), on the
    // thread that made it, outside the port's lock. One for the process: the
    // port server's, which holds the waiting calls of other processes.
    static void SetChangeListener(void (*listener)(LocalPort* port));
    // What a reader does instead of sleeping while the port has nothing for
    // it: serve(port, deadline) returns once the port is Ready() or the
    // deadline has passed, having done other work meanwhile, or at once when
    // it cannot. One for the process: the port server's, so that a message
    // from another process reaches a waiting reader without a hand-off.
    static void SetWaitServer(void (*serve)(LocalPort* port, bigtime_t deadline));

    port_id Id() const { return fId; }
    const std::string& Name() const { return fName; }

    // Appends a message written by sender, waiting until deadline for room:
    // B_OK, B_TIMED_OUT (the port unchanged), B_BAD_PORT_ID once closed or
    // deleted.
    status_t Put(int32 code, const void* buffer, size_t size, bigtime_t deadline, team_id sender);
    // Takes the oldest message, waiting until deadline for one: B_OK,
    // B_TIMED_OUT, B_BAD_PORT_ID once deleted, or closed and empty.
    status_t Take(PortMessage* message, bigtime_t deadline);
    // The size of the oldest message, waiting like Take, or an error.
    ssize_t PeekSize(bigtime_t deadline);

    // Waits until a Put would find room: B_OK, B_TIMED_OUT, or
    // B_BAD_PORT_ID once closed or deleted.
    status_t WaitForRoom(bigtime_t deadline);

    // Whether a reader would not wait: a message is queued, or the port is
    // closed or deleted.
    bool Ready();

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
    bool ReadyLocked() const { return fDeleted || fClosed || !fQueue.empty(); }
    // Waits, locked, until a message is queued: B_OK with one at the front,
    // B_TIMED_OUT, or B_BAD_PORT_ID once deleted, or closed and empty.
    status_t WaitForMessage(std::unique_lock<std::mutex>& lock, bigtime_t deadline);
    // Waits, locked, until the queue has room: B_OK, B_TIMED_OUT, or
    // B_BAD_PORT_ID once closed or deleted.
    status_t WaitForRoomLocked(std::unique_lock<std::mutex>& lock, bigtime_t deadline);
    // Waits on condition until ready() or the deadline; false on timeout.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                   bigtime_t deadline, const std::function<bool()>& ready);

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
