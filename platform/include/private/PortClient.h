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
// One message of a series written to a port.
struct PortWrite {
    int32 code;
    const void* buffer;
    size_t size; // at most B_MAX_PORT_MESSAGE_SIZE
};
// Writes the messages in order, without a timeout, each request sent before
// the owner has answered the ones before it: one wait for the owner in all,
// where a write each would wait for it once each. results[i] is what
// RemoteWritePort would have answered for writes[i]; each message is
// written whatever became of the ones before it.
void RemoteWritePortInOrder(pid_t owner, port_id port, const PortWrite* writes, size_t count,
                            status_t* results);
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

// write_port of each message in turn, to a port of this process or of
// another; to another's, as RemoteWritePortInOrder.
void WritePortInOrder(port_id port, const PortWrite* writes, size_t count, status_t* results);

} // namespace BPrivate
