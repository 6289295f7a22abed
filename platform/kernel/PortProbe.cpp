#include <PortProbe.h>

#include <LocalPort.h>
#include <PortClient.h>
#include <PortRegistry.h>
#include <PortTable.h>

#include <unistd.h>

namespace BPrivate {

PortState ProbePort(port_id id, port_info* info, bool* closed) {
    if (std::shared_ptr<LocalPort> local = FindLocalPort(id)) {
        local->GetInfo(info, closed);
        return PortState::kLive;
    }
    pid_t owner = PortOwner(id);
    // An entry naming this process for a port it no longer has is stale.
    if (owner < 0 || owner == getpid() || ProcessIsGone(owner))
        return PortState::kGone;
    bool settled;
    status_t status = RemotePortInfo(owner, id, info, closed, &settled);
    if (status == B_OK)
        return PortState::kLive;
    return status == B_BAD_PORT_ID && settled ? PortState::kGone : PortState::kUnknown;
}

} // namespace BPrivate
