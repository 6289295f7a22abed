// Whether a published port still lives, for the registries that must tell a
// port that is gone (its entry is then stale) from one whose owner cannot
// answer just now (overloaded or stopped: its entry must stay).
#pragma once

#include <OS.h>

namespace BPrivate {

enum class PortState {
    kLive,    // *info and *closed hold what the owner answered
    kGone,    // its owner is gone, or answered that the port is
    kUnknown, // its owner lives but could not say
};

PortState ProbePort(port_id id, port_info* info, bool* closed);

} // namespace BPrivate
