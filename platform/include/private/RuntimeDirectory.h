// The user's runtime folder: where the platform keeps the sockets and
// registries through which processes of the same user find each other
// (ports, registered applications). Nothing in it is reachable by another
// user: the folder and every subfolder are mode 0700 and must be owned by
// this user, or they are refused.
#pragma once

#include <String.h>
#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// $XDG_RUNTIME_DIR/velnor, else ~/.velnor/runtime-<host name>, created on
// first use, its path resolved through symbolic links. Answers B_OK and the
// path, or B_PERMISSION_DENIED when the folder is not a real directory owned
// by this user without group or other access, or a folder above it may be
// changed by others (it is then never used), or another error when it cannot
// be created. The answer is decided once per process; thread-safe.
status_t GetRuntimeDirectory(BString* path);

// A subfolder of the runtime folder ("ports", "apps", ...), created and
// checked like the folder itself; the folders above it passed with the
// runtime folder.
status_t GetRuntimeSubdirectory(const char* leaf, BString* path);

// Checks the folders above the absolute path, creates path (mode 0700)
// unless it exists, then checks it as above: B_OK, B_PERMISSION_DENIED,
// B_NOT_A_DIRECTORY, or B_BAD_VALUE for a path that is not absolute. Used
// for the folders above; exposed so that the check itself can be exercised.
status_t PrepareRuntimeFolder(const char* path);

// B_OK when every symbolic link met on the way to the absolute path (in
// the folders above it, and the path itself) belongs to this user or root
// and lies in folders that no stranger may change, by the runtime folder's
// rule: only then does following it lead where this user meant. Otherwise
// B_PERMISSION_DENIED (B_LINK_LIMIT for a loop), with *link the first link
// that failed. A part of the path that does not exist ends the walk.
status_t CheckLinksOnTheWay(const char* path, std::string* link);

} // namespace BPrivate
