// Where the platform's fixed folders live on this Linux machine.
#pragma once

#include <string>

namespace BPrivate {

// Maps a platform path to the Linux path it stands for: "/boot/home" to
// $HOME, "/boot/home/config/settings" to the XDG config folder
// ($XDG_CONFIG_HOME, else ~/.config), "/boot/beos/system" to the platform's
// own system folder. Only whole leading components are mapped; every other
// path comes back as it is. Thread-safe; reads the environment on each call.
std::string MapBootPath(const char* path);

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder();

// The folder "system" beside the platform library, where its programs (the
// folder viewer) are installed.
std::string SystemFolder();

} // namespace BPrivate
