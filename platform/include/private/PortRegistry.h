// The user's port registry, in the runtime folder: how a process finds the
// ports of the others (docs/ports.md).
//
//   ports/next-id      the last id handed out, as a decimal number, updated
//                      under an exclusive file lock
//   ports/<id>         a symbolic link per published port whose target is
//                      "<owner pid>:<name in hex>" (links are made atomically)
//   teams/<pid>.sock   the socket on which that process serves its ports
//
// Entries of owners that died without removing them are detected by the
// finder (dead process, or an owner that no longer has the port) and
// removed.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <sys/types.h>
#include <vector>

namespace BPrivate {

struct PortRegistryEntry {
    port_id id;
    pid_t owner;
};

// A port id no live process of this user has used: from the shared counter,
// or, when the runtime folder is refused, from one of this process alone.
port_id AllocatePortId();

// Makes the port findable by other processes. False when the runtime folder
// is unusable.
bool PublishPort(port_id id, const char* name);
void UnpublishPort(port_id id);
// Removes an entry found to be stale.
void RemoveStalePortEntry(port_id id);

// The process that published the port, or -1.
pid_t PortOwner(port_id id);
// Published ports of that name, lowest id first.
std::vector<PortRegistryEntry> PublishedPortsNamed(const char* name);

// Where the process serves its ports, or "" when the runtime folder is
// refused.
std::string TeamSocketPath(pid_t team);

} // namespace BPrivate
