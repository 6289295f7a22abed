// Serves this process's ports to the other processes of the same user, on
// the team socket (PortWire.h), from one event loop: run by a thread of its
// own, or by a thread of this process while it waits on a port call.
#pragma once

#include <OS.h>

#include <functional>

namespace BPrivate {

// Starts serving, once per process; later calls answer the first outcome.
// B_OK while served; an error when the runtime folder is refused or the
// socket cannot be made. At exit the socket and the registry entries of
// the ports still owned are removed.
status_t StartPortServer();

// Serves this process's ports on the calling thread while it waits for the
// reply to a request on the connection fd: once it serves, send() sends the
// request (answering whether it went out), so that no reply comes unheard;
// serving ends when fd can be read, the sending failed, or the deadline
// passed. False, with nothing sent, when another thread serves already or
// the ports are not served: the caller then sends and waits its own way.
// What comes for this thread meanwhile needs no hand-off from another.
bool ServeWhileAwaiting(int fd, bigtime_t deadline, const std::function<bool()>& send);
// Called before closing a connection that ServeWhileAwaiting may have used.
void ForgetConnection(int fd);

} // namespace BPrivate
