// Requests to ports owned by other processes, over their team sockets
// (PortWire.h). Each call answers as the matching port call of OS.h does,
// and B_BAD_PORT_ID when the owner cannot be reached or is not of this
// user. An owner that answers busy is asked again, for as long as the call
// may take (a waiting call up to its timeout, any other a few seconds); the
// call then answers B_PORT_OWNER_BUSY. Connections are kept for reuse, one
// per concurrent call; a request on one the owner has closed meanwhile is
// sent again on a new one.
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
// *settled, when given, is false when a B_BAD_PORT_ID is no proof that the
// port is gone: the owner was not heard (it hung up unanswered, or someone
// else serves its socket), rather than saying so or no longer serving.
status_t RemotePortInfo(pid_t owner, port_id port, port_info* info, bool* closed,
                        bool* settled = nullptr);
status_t RemoteClosePort(pid_t owner, port_id port);

} // namespace BPrivate
