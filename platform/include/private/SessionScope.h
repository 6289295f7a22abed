// Launched programs belong to the user's session: where the user's systemd
// manager runs, each goes into a transient scope of its own, named after
// the program, the way desktops launch applications
// (app-velnor-PROGRAM-PID.scope in app.slice). Stopping, restarting or
// killing the service that launched it then leaves it running.
#pragma once

#include <string>
#include <sys/types.h>

namespace BPrivate {

// Whether a session bus, where the user's manager would be, can be reached:
// true once this process holds a connection to one, which is kept for the
// next scope. Quick when one is held or when there is no bus to connect to.
// Thread-safe.
bool SessionBusReachable();

// Asks the user's systemd manager, over the session bus, to put the process
// into a new scope named after program, and waits (boundedly) until it is
// there. False when there is no sd-bus, no session bus or no manager on it,
// or the manager refuses; the process then stays where it is. Thread-safe:
// one request at a time goes over the connection held.
bool MoveIntoScope(pid_t pid, const std::string& program);

} // namespace BPrivate
