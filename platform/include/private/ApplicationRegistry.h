// Running applications by signature, for this user: one symbolic link per
// signature in the runtime folder's "apps" subfolder, named by the
// signature (lower case, with every byte outside [a-z0-9.+_-] written as
// %XX) and pointing at "<pid>:<looper port>". An entry counts only while
// that process still owns that port; stale ones are replaced.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

namespace BPrivate {

// B_OK; B_BAD_VALUE for a NULL, empty or overlong signature;
// B_ALREADY_RUNNING when a live application holds the signature; or the
// runtime folder's error.
status_t RegisterApplication(const char* signature, port_id port);
// Removes the entry if it is still this process's for that port.
void UnregisterApplication(const char* signature, port_id port);

// The running application of that signature (team -1: any team, else only
// that one): B_OK with its team and port; B_BAD_VALUE for NULL; B_ERROR
// when none runs.
status_t FindApplication(const char* signature, team_id team, team_id* foundTeam,
                         port_id* foundPort);

} // namespace BPrivate
