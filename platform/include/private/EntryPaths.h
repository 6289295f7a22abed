// Path arithmetic shared by the storage classes.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// The platform path mapped to Linux (BootPaths.h) and made absolute against
// the current folder, without touching the file system otherwise. Empty for
// NULL or "".
std::string AbsoluteLinuxPath(const char* path);

// The real path of an entry: its folder resolved through every link, then
// its leaf, which is followed as well when traverse is set. B_OK, or why
// the entry cannot be placed.
status_t ResolveEntryPath(const char* path, bool traverse, std::string* resolved);

} // namespace BPrivate
