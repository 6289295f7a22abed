#include <PortClient.h>

#include <PortRegistry.h>
#include <PortServer.h>
#include <PortWire.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

using namespace PortWire;

// Idle connections kept per owner; more concurrent calls open more.
constexpr size_t kIdleConnectionsPerOwner = 2;
// How long past its own timeout a reply may take before the owner is taken
// for stuck (stopped, or not serving); calls without a timeout wait forever,
// as they would locally.
constexpr bigtime_t kReplyGrace = 5000000;

struct ConnectionPool {
    std::mutex mutex;
    std::map<pid_t, std::vector<int>> idle;
};

ConnectionPool& ThePool() {
    static ConnectionPool* pool = new ConnectionPool;
    return *pool;
}

// What Connect answers when nobody serves the owner's socket any more (no
// socket, or nobody listening on it): the process that published the port
// is gone, even if another now has its pid.
constexpr int kNotServing = -2;
// Pauses between the tries at an owner that answered busy.
constexpr bigtime_t kBusyPauseFirst = 2000;
constexpr bigtime_t kBusyPauseLongest = 100000;

int Connect(pid_t owner) {
    std::string path = TeamSocketPath(owner);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return -1;
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
        bool notServing = errno == ENOENT || errno == ECONNREFUSED;
        close(fd);
        return notServing ? kNotServing : -1;
    }
    // Whoever listens there must be the owner we meant, and of our user.
    pid_t pid;
    uid_t uid;
    if (!GetPeer(fd, &pid, &uid) || uid != geteuid() || pid != owner) {
        fprintf(stderr, "velnor: %s is not served by process %d of this user\n", path.c_str(),
                int(owner));
        close(fd);
        return -1;
    }
    return fd;
}

// A pooled connection when there is one (*pooled is then true), else a new
// one; below 0 when the owner cannot be reached.
int AcquireConnection(pid_t owner, bool* pooled) {
    ConnectionPool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        std::vector<int>& idle = pool.idle[owner];
        if (!idle.empty()) {
            int fd = idle.back();
            idle.pop_back();
            *pooled = true;
            return fd;
        }
    }
    *pooled = false;
    return Connect(owner);
}

// Closes a connection made by Connect.
void Disconnect(int fd) {
    ForgetConnection(fd);
    close(fd);
}

// After a failure the owner is likely gone: its other idle connections too.
void DropConnections(pid_t owner, int fd) {
    Disconnect(fd);
    ConnectionPool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    auto found = pool.idle.find(owner);
    if (found == pool.idle.end())
        return;
    for (int idle : found->second)
        Disconnect(idle);
    pool.idle.erase(found);
}

void ReleaseConnection(pid_t owner, int fd) {
    ConnectionPool& pool = ThePool();
    {
        std::lock_guard lock(pool.mutex);
        std::vector<int>& idle = pool.idle[owner];
        if (idle.size() < kIdleConnectionsPerOwner) {
            idle.push_back(fd);
            return;
        }
    }
    Disconnect(fd);
}

// The parts in one system call (more only when the socket takes them in
// pieces).
bool SendParts(int fd, struct iovec* part, size_t count) {
    while (count > 0) {
        struct msghdr message = {};
        message.msg_iov = part;
        message.msg_iovlen = count;
        ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0)
            return false;
        size_t left = size_t(sent);
        while (count > 0 && left >= part->iov_len) {
            left -= part->iov_len;
            part++;
            count--;
        }
        if (count > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + left;
            part->iov_len -= left;
        }
    }
    return true;
}

// The header and the body in one system call.
bool SendRequest(int fd, const RequestHeader& request, const void* body) {
    struct iovec parts[2] = {
        {const_cast<RequestHeader*>(&request), sizeof(request)},
        {const_cast<void*>(body), request.operation == kWrite ? request.size : 0},
    };
    return SendParts(fd, parts, parts[1].iov_len > 0 ? 2 : 1);
}

// How long the owner may take to start answering: without a timeout a
// waiting request waits as long as it would locally.
bigtime_t ReplyDeadline(const RequestHeader& request) {
    bool waits = OperationWaits(request.operation);
    if (waits && (request.flags & B_TIMEOUT) == 0)
        return B_INFINITE_TIMEOUT;
    return system_time() + kReplyGrace + (waits ? request.timeout : 0);
}

// Sends (send() answers whether all went out) and waits for the reply to
// request to start arriving, serving this process's own ports meanwhile when
// no other thread does. *sent tells whether it went out; false when the
// owner stays silent past the deadline.
bool SendAndAwaitReply(int fd, const RequestHeader& request, const std::function<bool()>& send,
                       bool* sent) {
    bigtime_t deadline = ReplyDeadline(request);
    if (!ServeWhileAwaiting(fd, deadline, [&] { return *sent = send(); }))
        *sent = send();
    if (!*sent || deadline == B_INFINITE_TIMEOUT)
        return true;
    while (true) {
        bigtime_t left = deadline - system_time();
        if (left <= 0)
            return false;
        struct pollfd entry = {fd, POLLIN, 0};
        int ready = poll(&entry, 1, int(std::min<bigtime_t>(left / 1000 + 1, INT_MAX)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

// Receives the reply header and as much of the body as came with it, in
// one system call when the reply is small: false when the owner hung up or
// broke the stream, with *unanswered true when it hung up before a byte of
// reply. The owner closes connections only between requests (idle ones), or
// before reading any (when busy, it answers first), so an unanswered request
// was never read.
bool ReceiveReplyHead(int fd, ReplyHeader* reply, void* body, size_t capacity, size_t* bodyReceived,
                      bool* unanswered) {
    size_t received = 0;
    *unanswered = false;
    while (received < sizeof(*reply)) {
        struct iovec parts[2] = {
            {reinterpret_cast<char*>(reply) + received, sizeof(*reply) - received},
            {body, capacity},
        };
        struct msghdr message = {};
        message.msg_iov = parts;
        message.msg_iovlen = capacity > 0 ? 2 : 1;
        ssize_t count = recvmsg(fd, &message, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            *unanswered = received == 0;
            return false;
        }
        received += size_t(count);
    }
    *bodyReceived = received - sizeof(*reply);
    return true;
}

// One request and its reply, retried once on a new connection when the
// owner had closed the pooled one. replyBody receives at most replyCapacity
// bytes (DecodeReply guarantees no more arrive). Answers the reply's result;
// *settled is false when B_BAD_PORT_ID stands for an owner that could not
// be heard rather than one that said so or no longer serves.
int64 ExchangeOnce(pid_t owner, const RequestHeader& request, const void* body, int32* replyCode,
                   void* replyBody, size_t replyCapacity, bool* settled) {
    *settled = true;
    for (int tries = 0;; tries++) {
        bool pooled = false;
        int fd = tries == 0 ? AcquireConnection(owner, &pooled) : Connect(owner);
        if (fd < 0) {
            *settled = fd == kNotServing;
            return B_BAD_PORT_ID;
        }
        // An owner that cannot take the request answers before reading it,
        // so the answer may be there even when sending failed.
        bool sent;
        if (!SendAndAwaitReply(
                fd, request, [&] { return SendRequest(fd, request, body); }, &sent)) {
            fprintf(stderr, "velnor: process %d does not answer for its port %d\n", int(owner),
                    int(request.port));
            Disconnect(fd);
            *settled = false;
            return B_TIMED_OUT;
        }
        ReplyHeader reply;
        size_t bodyReceived;
        bool unanswered;
        if (!ReceiveReplyHead(fd, &reply, replyBody, replyCapacity, &bodyReceived, &unanswered)) {
            if (pooled && unanswered) {
                Disconnect(fd);
                continue;
            }
            DropConnections(owner, fd);
            *settled = false;
            return B_BAD_PORT_ID;
        }
        if (DecodeReply(reply, request.operation, request.size) != B_OK ||
            reply.size > replyCapacity || bodyReceived > reply.size) {
            fprintf(stderr, "velnor: malformed reply from process %d\n", int(owner));
            Disconnect(fd);
            *settled = false;
            return B_BAD_DATA;
        }
        if (bodyReceived < reply.size &&
            !ReceiveAll(fd, static_cast<char*>(replyBody) + bodyReceived,
                        reply.size - bodyReceived)) {
            DropConnections(owner, fd);
            *settled = false;
            return B_BAD_PORT_ID;
        }
        if (reply.result == B_PORT_OWNER_BUSY)
            Disconnect(fd);
        else
            ReleaseConnection(owner, fd);
        if (replyCode != nullptr)
            *replyCode = reply.code;
        return reply.result;
    }
}

// ExchangeOnce, tried again while the owner answers busy, for as long as the
// call may take: a waiting call up to its timeout (without one, until the
// owner has room), any other up to the grace an owner has to answer.
int64 Exchange(pid_t owner, const RequestHeader& request, const void* body, int32* replyCode,
               void* replyBody, size_t replyCapacity, bool* settled = nullptr) {
    bool ignored;
    if (settled == nullptr)
        settled = &ignored;
    bigtime_t start = system_time();
    bool timed = (request.flags & B_TIMEOUT) != 0;
    bigtime_t until = !OperationWaits(request.operation) ? start + kReplyGrace
                      : timed                            ? start + request.timeout
                                                         : B_INFINITE_TIMEOUT;
    RequestHeader attempt = request;
    for (bigtime_t pause = kBusyPauseFirst;; pause = std::min(2 * pause, kBusyPauseLongest)) {
        int64 result =
            ExchangeOnce(owner, attempt, body, replyCode, replyBody, replyCapacity, settled);
        bigtime_t now = system_time();
        if (result != B_PORT_OWNER_BUSY || now >= until)
            return result;
        snooze(std::min(pause, until - now));
        if (OperationWaits(request.operation) && timed)
            attempt.timeout = std::max<bigtime_t>(0, until - system_time());
    }
}

RequestHeader MakeRequest(Operation operation, port_id port) {
    return RequestHeader{kRequestMagic, kVersion, uint16(operation), port, 0, 0, 0, 0};
}

void SetTimeout(RequestHeader* request, uint32 flags, bigtime_t timeout) {
    if ((flags & B_TIMEOUT) != 0 && timeout < B_INFINITE_TIMEOUT) {
        request->flags = B_TIMEOUT;
        request->timeout = std::max<bigtime_t>(timeout, 0);
    }
}

} // namespace

status_t RemoteWritePort(pid_t owner, port_id port, int32 code, const void* buffer, size_t size,
                         uint32 flags, bigtime_t timeout) {
    RequestHeader request = MakeRequest(kWrite, port);
    request.code = code;
    request.size = uint32(size);
    SetTimeout(&request, flags, timeout);
    return status_t(Exchange(owner, request, buffer, nullptr, nullptr, 0));
}

void RemoteWritePortInOrder(pid_t owner, port_id port, const PortWrite* writes, size_t count,
                            status_t* results) {
    std::vector<RequestHeader> requests(count, MakeRequest(kWrite, port));
    std::vector<struct iovec> parts;
    for (size_t i = 0; i < count; i++) {
        requests[i].code = writes[i].code;
        requests[i].size = uint32(writes[i].size);
        parts.push_back({&requests[i], sizeof(RequestHeader)});
        if (writes[i].size > 0)
            parts.push_back({const_cast<void*>(writes[i].buffer), writes[i].size});
    }
    size_t answered = 0;
    bool pooled = false;
    int fd = count > 1 ? AcquireConnection(owner, &pooled) : -1;
    if (fd >= 0) {
        bool sent;
        // Writes without a timeout: the owner has no deadline to answer by.
        SendAndAwaitReply(
            fd, requests[0], [&] { return SendParts(fd, parts.data(), parts.size()); }, &sent);
        for (; answered < count; answered++) {
            ReplyHeader reply;
            size_t bodyReceived;
            bool unanswered;
            if (!ReceiveReplyHead(fd, &reply, nullptr, 0, &bodyReceived, &unanswered)) {
                // The owner closes a connection only between requests: the
                // unanswered ones were never read and go out again below.
                if (unanswered && (pooled || answered > 0)) {
                    Disconnect(fd);
                    fd = -1;
                    break;
                }
                DropConnections(owner, fd);
                std::fill(results + answered, results + count, B_BAD_PORT_ID);
                return;
            }
            if (DecodeReply(reply, kWrite, requests[answered].size) != B_OK || reply.size > 0) {
                fprintf(stderr, "velnor: malformed reply from process %d\n", int(owner));
                Disconnect(fd);
                std::fill(results + answered, results + count, B_BAD_DATA);
                return;
            }
            // Answered before the owner read anything: it was too busy.
            if (reply.result == B_PORT_OWNER_BUSY) {
                Disconnect(fd);
                fd = -1;
                break;
            }
            results[answered] = status_t(reply.result);
        }
        if (fd >= 0)
            ReleaseConnection(owner, fd);
    }
    // What did not go out together goes one by one, asked again while busy.
    for (; answered < count; answered++)
        results[answered] = RemoteWritePort(owner, port, writes[answered].code,
                                            writes[answered].buffer, writes[answered].size, 0, 0);
}

ssize_t RemoteReadPort(pid_t owner, port_id port, int32* code, void* buffer, size_t size,
                       uint32 flags, bigtime_t timeout) {
    RequestHeader request = MakeRequest(kRead, port);
    request.size = uint32(std::min<size_t>(size, B_MAX_PORT_MESSAGE_SIZE));
    SetTimeout(&request, flags, timeout);
    return ssize_t(Exchange(owner, request, nullptr, code, buffer, request.size));
}

ssize_t RemotePortBufferSize(pid_t owner, port_id port, uint32 flags, bigtime_t timeout) {
    RequestHeader request = MakeRequest(kBufferSize, port);
    SetTimeout(&request, flags, timeout);
    return ssize_t(Exchange(owner, request, nullptr, nullptr, nullptr, 0));
}

ssize_t RemotePortCount(pid_t owner, port_id port) {
    return ssize_t(Exchange(owner, MakeRequest(kCount, port), nullptr, nullptr, nullptr, 0));
}

status_t RemotePortInfo(pid_t owner, port_id port, port_info* info, bool* closed, bool* settled) {
    WirePortInfo wire;
    status_t status = status_t(
        Exchange(owner, MakeRequest(kInfo, port), nullptr, nullptr, &wire, sizeof(wire), settled));
    if (status != B_OK)
        return status;
    info->port = wire.port;
    info->team = wire.team;
    info->capacity = wire.capacity;
    info->queue_count = wire.queueCount;
    memcpy(info->name, wire.name, sizeof(info->name));
    info->name[sizeof(info->name) - 1] = '\0';
    *closed = (wire.flags & kPortClosed) != 0;
    return B_OK;
}

status_t RemoteClosePort(pid_t owner, port_id port) {
    return status_t(Exchange(owner, MakeRequest(kClose, port), nullptr, nullptr, nullptr, 0));
}

} // namespace BPrivate
