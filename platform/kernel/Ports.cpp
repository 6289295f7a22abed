// Kernel ports. A port lives in the memory of the process that created it
// (LocalPort); calls from that process use it directly, calls from others
// reach it through the owner's port server (PortClient, PortServer). The
// registry in the runtime folder maps ids and names to owners.
#include <OS.h>

#include <LocalPort.h>
#include <PortClient.h>
#include <PortProbe.h>
#include <PortRegistry.h>
#include <PortServer.h>
#include <PortTable.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

using namespace BPrivate;

namespace {

// Where a port lives: here (local) or in another process (owner).
struct PortTarget {
    std::shared_ptr<LocalPort> local;
    pid_t owner = -1;
};

status_t ResolvePort(port_id id, PortTarget* target) {
    if (id < 0)
        return B_BAD_PORT_ID;
    target->local = FindLocalPort(id);
    if (target->local != nullptr)
        return B_OK;
    target->owner = PortOwner(id);
    // An entry naming this process for a port it no longer has is stale.
    if (target->owner < 0 || target->owner == current_team())
        return B_BAD_PORT_ID;
    return B_OK;
}

// The port of this process that id names: B_NOT_ALLOWED for one of another
// process, which only its owner may delete or wait on this way.
status_t ResolveLocalPort(port_id id, std::shared_ptr<LocalPort>* local) {
    PortTarget target;
    status_t status = ResolvePort(id, &target);
    if (status != B_OK)
        return status;
    if (target.local == nullptr)
        return B_NOT_ALLOWED;
    *local = std::move(target.local);
    return B_OK;
}

} // namespace

port_id create_port(int32 capacity, const char* name) {
    if (capacity < 1 || capacity > B_MAX_PORT_COUNT)
        return B_BAD_VALUE;
    std::string portName = name != nullptr ? name : "unnamed port";
    if (portName.size() >= B_OS_NAME_LENGTH)
        portName.resize(B_OS_NAME_LENGTH - 1);
    port_id id = AllocatePortId();
    if (id < 0)
        return id;
    if (!InsertLocalPort(std::make_shared<LocalPort>(id, capacity, portName.c_str())))
        return B_NO_MORE_PORTS;
    // Without the server the port still works inside this process; the
    // server has said why on stderr.
    if (StartPortServer() == B_OK)
        PublishPort(id, portName.c_str());
    return id;
}

port_id find_port(const char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    port_id local = FindLocalPortByName(name);
    if (local >= 0)
        return local;
    // A port whose owner cannot answer now (it is overloaded, say) is taken
    // when no other is found: its entry says it lives, and only an owner
    // that is gone, or says the port is, makes an entry stale.
    port_id unanswered = B_NAME_NOT_FOUND;
    for (const PortRegistryEntry& entry : PublishedPortsNamed(name)) {
        port_info info;
        bool closed;
        switch (ProbePort(entry.id, &info, &closed)) {
        case PortState::kLive:
            if (!closed && strcmp(info.name, name) == 0)
                return entry.id;
            break;
        case PortState::kGone:
            RemoveStalePortEntry(entry.id);
            break;
        case PortState::kUnknown:
            if (unanswered < 0)
                unanswered = entry.id;
            break;
        }
    }
    return unanswered;
}

status_t close_port(port_id port) {
    PortTarget target;
    status_t status = ResolvePort(port, &target);
    if (status != B_OK)
        return status;
    if (target.local != nullptr)
        return target.local->Close();
    return RemoteClosePort(target.owner, port);
}

status_t delete_port(port_id port) {
    std::shared_ptr<LocalPort> local;
    status_t status = ResolveLocalPort(port, &local);
    if (status != B_OK)
        return status;
    // Unpublished first, so that no other process finds it half gone.
    UnpublishPort(port);
    if (RemoveLocalPort(port) == nullptr)
        return B_BAD_PORT_ID;
    local->Delete();
    return B_OK;
}

status_t write_port(port_id port, int32 code, const void* buffer, size_t bufferSize) {
    return write_port_etc(port, code, buffer, bufferSize, 0, 0);
}

status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t bufferSize,
                        uint32 flags, bigtime_t timeout) {
    if (bufferSize > B_MAX_PORT_MESSAGE_SIZE || (buffer == nullptr && bufferSize > 0))
        return B_BAD_VALUE;
    PortTarget target;
    status_t status = ResolvePort(port, &target);
    if (status != B_OK)
        return status;
    if (target.local != nullptr)
        return target.local->Put(code, buffer, bufferSize, PortDeadline(flags, timeout),
                                 current_team());
    return RemoteWritePort(target.owner, port, code, buffer, bufferSize, flags, timeout);
}

void BPrivate::WritePortInOrder(port_id port, const PortWrite* writes, size_t count,
                                status_t* results) {
    PortTarget target;
    bool sizesFit = std::all_of(writes, writes + count, [](const PortWrite& write) {
        return write.size <= B_MAX_PORT_MESSAGE_SIZE &&
               (write.buffer != nullptr || write.size == 0);
    });
    if (sizesFit && ResolvePort(port, &target) == B_OK && target.local == nullptr) {
        RemoteWritePortInOrder(target.owner, port, writes, count, results);
        return;
    }
    for (size_t i = 0; i < count; i++)
        results[i] = write_port(port, writes[i].code, writes[i].buffer, writes[i].size);
}

ssize_t read_port(port_id port, int32* code, void* buffer, size_t bufferSize) {
    return read_port_etc(port, code, buffer, bufferSize, 0, 0);
}

ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t bufferSize, uint32 flags,
                      bigtime_t timeout) {
    if (buffer == nullptr && bufferSize > 0)
        return B_BAD_VALUE;
    PortTarget target;
    status_t status = ResolvePort(port, &target);
    if (status != B_OK)
        return status;
    if (target.local == nullptr)
        return RemoteReadPort(target.owner, port, code, buffer, bufferSize, flags, timeout);
    PortMessage message;
    status = target.local->Take(&message, PortDeadline(flags, timeout));
    if (status != B_OK)
        return status;
    size_t copied = std::min(bufferSize, message.body.size());
    if (copied > 0)
        memcpy(buffer, message.body.data(), copied);
    if (code != nullptr)
        *code = message.code;
    return ssize_t(copied);
}

ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout) {
    PortTarget target;
    status_t status = ResolvePort(port, &target);
    if (status != B_OK)
        return status;
    if (target.local != nullptr)
        return target.local->PeekSize(PortDeadline(flags, timeout));
    return RemotePortBufferSize(target.owner, port, flags, timeout);
}

ssize_t port_count(port_id port) {
    PortTarget target;
    status_t status = ResolvePort(port, &target);
    if (status != B_OK)
        return status;
    if (target.local != nullptr)
        return target.local->Count();
    return RemotePortCount(target.owner, port);
}

status_t wait_for_port_room(port_id port, uint32 flags, bigtime_t timeout) {
    std::shared_ptr<LocalPort> local;
    status_t status = ResolveLocalPort(port, &local);
    if (status != B_OK)
        return status;
    return local->WaitForRoom(PortDeadline(flags, timeout));
}

status_t get_port_info(port_id port, port_info* info) {
    if (info == nullptr)
        return B_BAD_VALUE;
    PortTarget target;
    status_t status = ResolvePort(port, &target);
    if (status != B_OK)
        return status;
    bool closed;
    if (target.local != nullptr) {
        target.local->GetInfo(info, &closed);
        return B_OK;
    }
    return RemotePortInfo(target.owner, port, info, &closed);
}
