// Kernel Kit: time, threads' priorities and ports.
//
// A port is a named, bounded FIFO of (int32 code, bytes) messages, owned by
// the process that created it and reachable by every process of the same
// user (docs/ports.md). It dies with its owner.
#pragma once

#include <SupportDefs.h>

#define B_INFINITE_TIMEOUT (9223372036854775807LL)
// Names of ports and threads, terminating zero included.
#define B_OS_NAME_LENGTH 256
#define B_MAX_PORT_COUNT 4096
// The largest message body a port carries.
#define B_MAX_PORT_MESSAGE_SIZE (256 * 1024)

enum {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
};

// Flags of the *_etc calls.
enum {
    B_TIMEOUT = 0x8,
    B_RELATIVE_TIMEOUT = 0x8,
};

// Microseconds of a monotonic clock.
bigtime_t system_time();
// Sleeps the calling thread; B_OK.
status_t snooze(bigtime_t microseconds);

// A port of capacity messages at most (1 .. B_MAX_PORT_COUNT). Answers its
// id, or a negative error (B_BAD_VALUE, B_NO_MORE_PORTS).
port_id create_port(int32 capacity, const char* name);
// The id of a port of that name owned by a live process of this user (or by
// one that lives but cannot answer just now), or B_NAME_NOT_FOUND.
port_id find_port(const char* name);
// A closed port accepts no writes; reads drain what is queued, then answer
// B_BAD_PORT_ID.
status_t close_port(port_id port);
// Deletes the port (owner only); waiting readers and writers fail.
status_t delete_port(port_id port);

// Waits for room without limit, then appends the message.
status_t write_port(port_id port, int32 code, const void* buffer, size_t bufferSize);
// With B_TIMEOUT in flags, waits at most timeout microseconds for room and
// then answers B_TIMED_OUT, leaving the port unchanged.
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t bufferSize,
                        uint32 flags, bigtime_t timeout);

// Takes the oldest message: answers its byte count (copying at most
// bufferSize bytes) or a negative error.
ssize_t read_port(port_id port, int32* code, void* buffer, size_t bufferSize);
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t bufferSize, uint32 flags,
                      bigtime_t timeout);
// The size of the oldest message, waiting for one like read_port_etc.
ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout);
// How many messages wait, or a negative error.
ssize_t port_count(port_id port);
// Waits until a write to the port would not wait for room: B_OK,
// B_TIMED_OUT, B_BAD_PORT_ID once the port is closed or deleted, and
// B_NOT_ALLOWED for a port of another process. An addition to the
// platform's calls, so an owner can learn that its message was taken
// without looking again and again.
status_t wait_for_port_room(port_id port, uint32 flags, bigtime_t timeout);
// Every call on a port of another process may also answer
// B_PORT_OWNER_BUSY: its owner serves as many processes as it can and still
// had no room once the call's time was up (see docs/ports.md).

struct port_info {
    port_id port;
    team_id team; // the owning process
    char name[B_OS_NAME_LENGTH];
    int32 capacity;
    int32 queue_count;
};
status_t get_port_info(port_id port, port_info* info);

// This process's team id.
team_id current_team();
thread_id find_thread(const char* name); // NULL: the calling thread
