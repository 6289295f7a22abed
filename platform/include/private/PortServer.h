// Serves this process's ports to the other processes of the same user, on
// the team socket (PortWire.h), from one thread of its own running one event loop.
#pragma once

#include <SupportDefs.h>

namespace BPrivate {

// Starts serving, once per process; later calls answer the first outcome.
// B_OK while served; an error when the runtime folder is refused or the
// socket cannot be made. At exit the socket and the registry entries of
// the ports still owned are removed.
status_t StartPortServer();

} // namespace BPrivate
