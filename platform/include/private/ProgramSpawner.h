// Starts programs for the platform (the roster, the folder viewer): always
// with an exact argument vector, never through a shell. A child is reaped
// in the background so that none is left a zombie and no caller waits for
// one (ChildReaper.h).
#pragma once

#include <SupportDefs.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace BPrivate {

struct SpawnOptions {
    // Look the program up in $PATH when it names no folder.
    bool searchPath = false;
    // Send the child's standard output to /dev/null (helpers whose chatter
    // must not mix with this process's own output).
    bool quiet = false;
    // Start it as a program of the user's session, which outlives this
    // process and the service it runs in: in a session of its own, and in a
    // transient systemd scope of its own when the user's systemd manager
    // runs (SessionScope.h).
    bool detached = false;
};

// args[0] is the child's argv[0]. Standard input is /dev/null; signal mask
// and dispositions are reset. Answers B_OK and the program's pid, or the
// error of the start (B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, ...).
status_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                      const SpawnOptions& options, pid_t* child);

// The first executable file called name in the folders of $PATH, as a
// shell finds it, or the empty string; a name with a slash is never looked
// up.
std::string FindProgramOnPath(const std::string& name);

// Whether the program would be found by SpawnProgram with searchPath.
bool ProgramExists(const std::string& program);

// Whether a desktop session (X11 or Wayland) is there for the desktop's
// helpers (xdg-open) to show something on.
bool HasDesktopDisplay();

} // namespace BPrivate
