#include "CommandPortClient.h"

#include <KeyCommandMap.h>

#include <Message.h>

namespace {

constexpr bigtime_t kWait = 10000000;
constexpr size_t kMailboxBufferSize = 2048;

} // namespace

bool TakeMailbox(port_id port, BMessenger* target, std::string* error) {
    char buffer[kMailboxBufferSize];
    int32 code;
    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, kWait);
    BMessage mailbox;
    if (size <= 0 || mailbox.Unflatten(buffer, size) != B_OK ||
        mailbox.FindMessenger("target", target) != B_OK) {
        *error = "no mailbox in the command port";
        return false;
    }
    if (target->SendMessage(REPLENISH_PORT) != B_OK) {
        *error = "the mailbox's messenger does not reach the map";
        return false;
    }
    return true;
}
