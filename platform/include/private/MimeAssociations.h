// The freedesktop associations between files, MIME types and applications,
// read from the XDG folders on every call: the shared MIME globs
// (mime/globs2) and mimeapps.list with the desktop entries it names.
#pragma once

#include <DesktopEntry.h>

#include <optional>
#include <string>
#include <vector>

namespace BPrivate {

// $XDG_DATA_HOME (else ~/.local/share), then $XDG_DATA_DIRS (else
// /usr/local/share and /usr/share); relative entries are ignored.
std::vector<std::string> DataFolders();
// $XDG_CONFIG_HOME (else ~/.config), then $XDG_CONFIG_DIRS (else /etc/xdg).
std::vector<std::string> ConfigFolders();

// The MIME type of a file by its name, from the globs2 files: the heaviest
// matching glob, then the longest; empty when none matches.
std::string MimeTypeForFile(const std::string& path);

// The preferred application of a MIME type: the first usable desktop entry
// named by [Default Applications] in the mimeapps.list files (config
// folders first, then applications/ of the data folders), else by [Added
// Associations]. Usable: found in applications/ of a data folder, of type
// Application, not hidden, with an Exec line.
std::optional<DesktopEntry> PreferredApplication(const std::string& mimeType);

} // namespace BPrivate
