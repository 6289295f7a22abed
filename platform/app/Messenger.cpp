// A messenger is (team, port, handler token). Sending flattens the message
// into the target looper's port with the token as the port code; the port
// calls decide whether that stays in memory or goes to the owning process.
#include <Messenger.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include <OS.h>
#include <PortClient.h>

#include <vector>

BMessenger::BMessenger() = default;

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    status_t status = B_OK;
    if (handler != nullptr) {
        const BLooper* owner = handler->Looper();
        if (owner == nullptr || (looper != nullptr && looper != owner))
            status = B_MISMATCHED_VALUES;
        else
            looper = owner;
    } else if (looper == nullptr) {
        status = B_BAD_VALUE;
    }
    if (status == B_OK && looper->Port() < 0)
        status = B_BAD_PORT_ID;
    if (status == B_OK) {
        fTeam = current_team();
        fPort = looper->Port();
        fHandlerToken = handler != nullptr ? handler->Token() : -1;
    }
    if (result != nullptr)
        *result = status;
}

BMessenger::BMessenger(const BMessenger& other) = default;

BMessenger::~BMessenger() = default;

BMessenger& BMessenger::operator=(const BMessenger& other) = default;

bool BMessenger::operator==(const BMessenger& other) const {
    return fTeam == other.fTeam && fPort == other.fPort && fHandlerToken == other.fHandlerToken;
}

bool BMessenger::IsValid() const {
    port_info info;
    return fPort >= 0 && get_port_info(fPort, &info) == B_OK;
}

bool BMessenger::IsTargetLocal() const {
    return fPort >= 0 && fTeam == current_team();
}

namespace {

// The message as a port message's body.
status_t FlattenForPort(const BMessage* message, std::vector<char>* buffer) {
    ssize_t size = message->FlattenedSize();
    if (size < 0)
        return status_t(size);
    if (size > B_MAX_PORT_MESSAGE_SIZE)
        return B_MESSAGE_TOO_LARGE;
    buffer->resize(static_cast<size_t>(size));
    return message->Flatten(buffer->data(), size);
}

} // namespace

status_t BMessenger::SendMessage(const BMessage* message, BHandler* replyTo,
                                 bigtime_t timeout) const {
    if (message == nullptr || replyTo != nullptr)
        return B_BAD_VALUE;
    if (fPort < 0)
        return B_BAD_PORT_ID;
    std::vector<char> buffer;
    status_t status = FlattenForPort(message, &buffer);
    if (status != B_OK)
        return status;
    if (timeout < 0 || timeout >= B_INFINITE_TIMEOUT)
        return write_port(fPort, fHandlerToken, buffer.data(), buffer.size());
    return write_port_etc(fPort, fHandlerToken, buffer.data(), buffer.size(), B_TIMEOUT, timeout);
}

void BMessenger::SendMessagesInOrder(const BMessage* const* messages, size_t count,
                                     status_t* results) const {
    std::vector<std::vector<char>> buffers(count);
    std::vector<BPrivate::PortWrite> writes;
    std::vector<size_t> written;
    for (size_t i = 0; i < count; i++) {
        results[i] = messages[i] == nullptr ? B_BAD_VALUE
                     : fPort < 0            ? B_BAD_PORT_ID
                                            : FlattenForPort(messages[i], &buffers[i]);
        if (results[i] != B_OK)
            continue;
        writes.push_back({fHandlerToken, buffers[i].data(), buffers[i].size()});
        written.push_back(i);
    }
    std::vector<status_t> statuses(writes.size());
    BPrivate::WritePortInOrder(fPort, writes.data(), writes.size(), statuses.data());
    for (size_t i = 0; i < written.size(); i++)
        results[written[i]] = statuses[i];
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}
