#include <PortWire.h>

#include <cerrno>
#include <sys/socket.h>

namespace BPrivate::PortWire {

bool OperationWaits(uint16 operation) {
    return operation == kWrite || operation == kRead || operation == kBufferSize;
}

status_t DecodeRequest(const RequestHeader& header, const char** reason) {
    const char* why = nullptr;
    if (header.magic != kRequestMagic)
        why = "bad magic";
    else if (header.version != kVersion)
        why = "unknown version";
    else if (header.operation < kWrite || header.operation > kClose)
        why = "unknown operation";
    else if (header.port < 0)
        why = "negative port id";
    else if ((header.flags & ~uint32(B_TIMEOUT)) != 0)
        why = "unknown flags";
    else if ((header.flags & B_TIMEOUT) != 0 && header.timeout < 0)
        why = "negative timeout";
    else if (header.size > B_MAX_PORT_MESSAGE_SIZE)
        why = "oversized body";
    else if (header.operation != kWrite && header.operation != kRead && header.size != 0)
        why = "size on an operation without body";
    else if (header.operation != kWrite && header.code != 0)
        why = "code on an operation other than write";
    if (reason != nullptr)
        *reason = why;
    return why == nullptr ? B_OK : B_BAD_DATA;
}

status_t DecodeReply(const ReplyHeader& header, uint16 operation, uint32 requestSize) {
    if (header.magic != kReplyMagic || header.reserved != 0)
        return B_BAD_DATA;
    uint32 expected = 0;
    if (operation == kRead && header.result >= 0) {
        if (header.size > requestSize || header.result != int64(header.size))
            return B_BAD_DATA;
        expected = header.size;
    } else if (operation == kInfo && header.result == B_OK) {
        expected = sizeof(WirePortInfo);
    }
    return header.size == expected ? B_OK : B_BAD_DATA;
}

bool SendAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        ssize_t received = recv(fd, bytes, size, 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            return false;
        bytes += received;
        size -= size_t(received);
    }
    return true;
}

bool GetPeer(int fd, pid_t* pid, uid_t* uid) {
    struct ucred credentials;
    socklen_t length = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof(credentials))
        return false;
    *pid = credentials.pid;
    *uid = credentials.uid;
    return true;
}

} // namespace BPrivate::PortWire
