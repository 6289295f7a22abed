// One thread accepts connections on the team socket; each accepted client
// gets a thread of its own, because a request may wait (up to its timeout)
// for room or for a message, and must not hold up the other clients. Every
// connection is checked for the user's own uid before anything is read from
// it, and every request passes PortWire::DecodeRequest before it is served;
// a client that fails either is logged and disconnected.
#include <PortServer.h>

#include <LocalPort.h>
#include <PortRegistry.h>
#include <PortTable.h>
#include <PortWire.h>

#include <OS.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace BPrivate {

namespace {

using namespace PortWire;

// Each client costs a thread; a runaway peer of the same user cannot make
// this process spawn without end.
constexpr int kMaxConnections = 128;

std::atomic<int> sConnectionCount{0};
// Written once by StartPortServer before the exit handler can run.
std::string* sSocketPath = nullptr;

bool ClientHungUp(int fd) {
    struct pollfd entry = {fd, POLLRDHUP, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void LogRefusal(pid_t pid, const char* reason) {
    fprintf(stderr, "velnor: port server: dropped client %d: %s\n", int(pid), reason);
}

// Serves one decoded request; false when the client must be dropped.
bool Serve(int fd, pid_t client, const RequestHeader& request, const std::vector<char>& body) {
    ReplyHeader reply = {kReplyMagic, 0, 0, 0, 0};
    std::shared_ptr<LocalPort> port = FindLocalPort(request.port);
    bigtime_t deadline = PortDeadline(request.flags, request.timeout);
    LocalPort::Abandoned abandoned = [fd] { return ClientHungUp(fd); };
    PortMessage message;
    WirePortInfo wireInfo = {};
    const void* replyBody = nullptr;

    if (port == nullptr) {
        reply.result = B_BAD_PORT_ID;
    } else {
        switch (request.operation) {
        case kWrite:
            reply.result =
                port->Put(request.code, body.data(), body.size(), deadline, client, abandoned);
            break;
        case kRead:
            reply.result = port->Take(&message, deadline, abandoned);
            if (reply.result == B_OK) {
                reply.code = message.code;
                reply.size = uint32(std::min<size_t>(message.body.size(), request.size));
                reply.result = reply.size;
                replyBody = message.body.data();
            }
            break;
        case kBufferSize:
            reply.result = port->PeekSize(deadline, abandoned);
            break;
        case kCount:
            reply.result = port->Count();
            break;
        case kInfo: {
            port_info info;
            bool closed;
            port->GetInfo(&info, &closed);
            wireInfo = {
                info.port, info.team, info.capacity, info.queue_count, closed ? kPortClosed : 0,
                {}};
            memcpy(wireInfo.name, info.name, sizeof(wireInfo.name));
            reply.size = sizeof(wireInfo);
            replyBody = &wireInfo;
            break;
        }
        case kClose:
            reply.result = port->Close();
            break;
        }
    }
    // The client left while its request waited: nobody to answer.
    if (reply.result == B_CANCELED)
        return false;
    return SendAll(fd, &reply, sizeof(reply)) &&
           (reply.size == 0 || SendAll(fd, replyBody, reply.size));
}

void ServeConnection(int fd, pid_t client) {
    std::vector<char> body;
    RequestHeader request;
    while (ReceiveAll(fd, &request, sizeof(request))) {
        const char* reason;
        if (DecodeRequest(request, &reason) != B_OK) {
            LogRefusal(client, reason);
            break;
        }
        body.resize(request.operation == kWrite ? request.size : 0);
        if (!body.empty() && !ReceiveAll(fd, body.data(), body.size()))
            break;
        // A client that gave up while the request was on its way (it found
        // this process stopped, say) must not have a message taken for it.
        if (ClientHungUp(fd))
            break;
        if (!Serve(fd, client, request, body))
            break;
    }
    close(fd);
    sConnectionCount--;
}

void AcceptConnections(int listener) {
    while (true) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE ||
                errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors or memory: let it pass rather than spin.
                if (errno != EINTR && errno != ECONNABORTED)
                    snooze(10000);
                continue;
            }
            fprintf(stderr, "velnor: port server stopped: %s\n", strerror(errno));
            return;
        }
        pid_t pid;
        uid_t uid;
        if (!GetPeer(fd, &pid, &uid) || uid != geteuid()) {
            fprintf(stderr, "velnor: port server: refused a connection of another user\n");
            close(fd);
            continue;
        }
        if (++sConnectionCount > kMaxConnections) {
            LogRefusal(pid, "too many connections");
            sConnectionCount--;
            close(fd);
            continue;
        }
        std::thread(ServeConnection, fd, pid).detach();
    }
}

void RemoveTracesAtExit() {
    for (port_id id : LocalPortIds())
        UnpublishPort(id);
    if (sSocketPath != nullptr)
        unlink(sSocketPath->c_str());
}

status_t Listen() {
    std::string path = TeamSocketPath(getpid());
    if (path.empty())
        return B_PERMISSION_DENIED;
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        fprintf(stderr, "velnor: socket path too long: %s\n", path.c_str());
        return B_NAME_TOO_LONG;
    }
    memcpy(address.sun_path, path.c_str(), path.size() + 1);

    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return B_ERROR;
    // A socket left by an earlier process that had our pid.
    unlink(path.c_str());
    if (bind(listener, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(listener, SOMAXCONN) != 0) {
        fprintf(stderr, "velnor: cannot serve ports on %s: %s\n", path.c_str(), strerror(errno));
        close(listener);
        unlink(path.c_str());
        return B_ERROR;
    }
    sSocketPath = new std::string(path);
    atexit(RemoveTracesAtExit);
    SweepStaleRegistryEntries();
    std::thread(AcceptConnections, listener).detach();
    return B_OK;
}

} // namespace

status_t StartPortServer() {
    static const status_t status = Listen();
    return status;
}

} // namespace BPrivate
