// Requests to ports owned by other processes, over their team sockets
// (PortWire.h). Each call answers as the matching port call of OS.h does,
// and B_BAD_PORT_ID when the owner cannot be reached or is not of this
// user. Connections are kept for reuse, one per concurrent call.
#pragma once

#include <OS.h>

#include <sys/types.h>

namespace BPrivate {

status_t RemoteWritePort(pid_t owner, port_id port, int32 code, const void* buffer, size_t size,
                         uint32 flags, bigtime_t timeout);
ssize_t RemoteReadPort(pid_t owner, port_id port, int32* code, void* buffer, size_t size,
                       uint32 flags, bigtime_t timeout);
ssize_t RemotePortBufferSize(pid_t owner, port_id port, uint32 flags, bigtime_t timeout);
ssize_t RemotePortCount(pid_t owner, port_id port);
status_t RemotePortInfo(pid_t owner, port_id port, port_info* info, bool* closed);
status_t RemoteClosePort(pid_t owner, port_id port);

} // namespace BPrivate
