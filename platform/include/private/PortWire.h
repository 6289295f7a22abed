// The wire format through which a process serves its ports to the other
// processes of the same user (docs/ports.md).
//
// Every process that owns a port listens on one Unix stream socket,
// <runtime>/teams/<pid>.sock. A client connects, the owner checks the
// client's credentials, and then the client sends requests one at a time,
// each answered by exactly one reply, on the same connection. Integers are in
// host byte order: both peers run on one machine.
//
//   request = RequestHeader, then `size` body bytes for kWrite (none else)
//   busy    = a ReplyHeader with B_PORT_OWNER_BUSY, sent on a new connection
//             before any request is read when the owner has no room for it;
//             the owner then closes the connection
//   reply   = ReplyHeader, then `size` body bytes: the message for kRead,
//             a WirePortInfo for kInfo, nothing else
//
// DecodeRequest is the one place that decides whether a request may be
// served; whatever it refuses ends the connection.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <sys/types.h>

namespace BPrivate::PortWire {

constexpr uint32 kRequestMagic = 'VPrq';
constexpr uint32 kReplyMagic = 'VPrp';
constexpr uint16 kVersion = 1;

enum Operation : uint16 {
    kWrite = 1,      // append (code, body); result: status
    kRead = 2,       // take the oldest; result: bytes sent back, or status
    kBufferSize = 3, // size of the oldest, waiting like kRead; result: size or status
    kCount = 4,      // result: queued messages or status
    kInfo = 5,       // result: status; body: WirePortInfo
    kClose = 6,      // result: status
};

struct RequestHeader {
    uint32 magic;     // kRequestMagic
    uint16 version;   // kVersion
    uint16 operation; // Operation
    int32 port;       // the port's id
    int32 code;       // kWrite: the message code; else 0
    uint32 flags;     // 0 or B_TIMEOUT (kWrite, kRead, kBufferSize)
    uint32 size;      // kWrite: body bytes that follow; kRead: the reader's buffer size
    int64 timeout;    // with B_TIMEOUT: microseconds, 0 or more
};
static_assert(sizeof(RequestHeader) == 32, "request header layout");

struct ReplyHeader {
    uint32 magic;    // kReplyMagic
    int32 code;      // kRead: the message code; else 0
    int64 result;    // a byte count or count (0 or more), or a status (negative)
    uint32 size;     // body bytes that follow
    uint32 reserved; // 0
};
static_assert(sizeof(ReplyHeader) == 24, "reply header layout");

constexpr uint32 kPortClosed = 0x1;

struct WirePortInfo {
    int32 port;
    int32 team;
    int32 capacity;
    int32 queueCount;
    uint32 flags;                // kPortClosed
    char name[B_OS_NAME_LENGTH]; // NUL-terminated
};
static_assert(sizeof(WirePortInfo) == 20 + B_OS_NAME_LENGTH, "port info layout");

// Whether the operation may wait for room or for a message (up to the
// request's timeout, if it has one).
bool OperationWaits(uint16 operation);

// B_OK when header is a request this version serves; else B_BAD_DATA, with
// a reason for the log.
status_t DecodeRequest(const RequestHeader& header, const char** reason);
// B_OK when header is a sound reply to a request of that operation and
// buffer size.
status_t DecodeReply(const ReplyHeader& header, uint16 operation, uint32 requestSize);

// Whole-buffer socket transfers; false when the peer is gone or broke the
// stream. Never raises SIGPIPE.
bool SendAll(int fd, const void* data, size_t size);
bool ReceiveAll(int fd, void* data, size_t size);
// The process and user at the other end of a connected Unix socket.
bool GetPeer(int fd, pid_t* pid, uid_t* uid);

} // namespace BPrivate::PortWire
