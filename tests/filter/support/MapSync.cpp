#include "MapSync.h"

#include "CommandPortClient.h"

#include <KeyCommandMap.h>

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
    BMessenger target;
    if (!TakeMailbox(port, &target, error))
        return false;
    if (port_buffer_size_etc(port, B_TIMEOUT, kWait) <= 0) {
        *error = "the map wrote no new mailbox";
        return false;
    }
    return true;
}
