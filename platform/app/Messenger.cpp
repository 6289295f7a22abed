// A messenger is (team, port, handler token). Sending flattens the message
// into the target looper's port with the token as the port code; the port
// calls decide whether that stays in memory or goes to the owning process.
#include <Messenger.h>

#include <Handler.h>
#include <Looper.h>
#include <Message.h>

#include <OS.h>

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

status_t BMessenger::SendMessage(const BMessage* message, BHandler* replyTo,
                                 bigtime_t timeout) const {
    if (message == nullptr || replyTo != nullptr)
        return B_BAD_VALUE;
    if (fPort < 0)
        return B_BAD_PORT_ID;
    ssize_t size = message->FlattenedSize();
    if (size < 0)
        return status_t(size);
    if (size > B_MAX_PORT_MESSAGE_SIZE)
        return B_MESSAGE_TOO_LARGE;
    std::vector<char> buffer(static_cast<size_t>(size));
    status_t status = message->Flatten(buffer.data(), size);
    if (status != B_OK)
        return status;
    if (timeout < 0 || timeout >= B_INFINITE_TIMEOUT)
        return write_port(fPort, fHandlerToken, buffer.data(), buffer.size());
    return write_port_etc(fPort, fHandlerToken, buffer.data(), buffer.size(), B_TIMEOUT, timeout);
}

status_t BMessenger::SendMessage(uint32 command, BHandler* replyTo) const {
    BMessage message(command);
    return SendMessage(&message, replyTo);
}
