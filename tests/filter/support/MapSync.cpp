#include "MapSync.h"

#include <KeyCommandMap.h>

#include <Message.h>
#include <Messenger.h>
#include <OS.h>

namespace {

constexpr bigtime_t kWait = 10000000;

} // namespace

bool SyncWithMap(std::string* error) {
    // A map in a process just started may not have made its port yet.
    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    for (bigtime_t deadline = system_time() + kWait; port < 0 && system_time() < deadline;
         port = find_port(VELNOR_CATCHER_PORT_NAME))
        snooze(5000);
    if (port < 0) {
        *error = "no command port";
        return false;
    }
    char buffer[2048];
    int32 code;
    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, kWait);
    BMessage mailbox;
    BMessenger target;
    if (size <= 0 || mailbox.Unflatten(buffer, size) != B_OK ||
        mailbox.FindMessenger("target", &target) != B_OK) {
        *error = "no mailbox in the command port";
        return false;
    }
    if (target.SendMessage(REPLENISH_PORT) != B_OK) {
        *error = "the mailbox's messenger does not reach the map";
        return false;
    }
    if (port_buffer_size_etc(port, B_TIMEOUT, kWait) <= 0) {
        *error = "the map wrote no new mailbox";
        return false;
    }
    return true;
}
