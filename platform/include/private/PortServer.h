// Serves this process's ports to the other processes of the same user, on
// the team socket (PortWire.h), from one thread of its own running one event loop.
#pragma once

#include <OS.h>

namespace BPrivate {

// Starts serving, once per process; later calls answer the first outcome.
// B_OK while served; an error when the runtime folder is refused or the
// socket cannot be made. At exit the socket and the registry entries of
// the ports still owned are removed.
status_t StartPortServer();

// Serves this process's ports on the calling thread, which waits for a
// reply on fd, until fd can be read or the deadline passes; returns at once
// when another thread serves them already or they are not served. What
// comes for this thread meanwhile then needs no hand-off from the server's.
void ServeUntilReadable(int fd, bigtime_t deadline);

} // namespace BPrivate
