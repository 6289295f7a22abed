// The user's runtime folder: where the platform keeps the sockets and
// registries through which processes of the same user find each other
// (ports, registered applications). Nothing in it is reachable by another
// user: the folder and every subfolder are mode 0700 and must be owned by
// this user, or they are refused.
#pragma once

#include <String.h>
#include <SupportDefs.h>

namespace BPrivate {

// $XDG_RUNTIME_DIR/velnor, else /tmp/velnor-<uid>, created on first use.
// Answers B_OK and the path, or B_PERMISSION_DENIED when the folder is not
// a real directory owned by this user without group or other access (it is
// then never used), or another error when it cannot be created. The answer
// is decided once per process; thread-safe.
status_t GetRuntimeDirectory(BString* path);

// A subfolder of the runtime folder ("ports", "apps", ...), created and
// checked like the folder itself.
status_t GetRuntimeSubdirectory(const char* leaf, BString* path);

// Creates path (mode 0700) unless it exists, then checks it as above:
// B_OK, B_PERMISSION_DENIED or B_NOT_A_DIRECTORY. Used for the folders
// above; exposed so that the check itself can be exercised.
status_t PrepareRuntimeFolder(const char* path);

} // namespace BPrivate
