// The user's port registry, in the runtime folder: how a process finds the
// ports of the others (docs/ports.md).
//
//   ports/next-id      the last id handed out, as ten decimal digits, updated
//                      in place under an exclusive file lock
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

// True when no process has that pid any more (a live process of another
// user does not count as gone).
bool ProcessIsGone(pid_t pid);

// Removes the entries and sockets of processes that are gone; run once when
// a process starts serving its ports, so that what crashed owners left does
// not pile up.
void SweepStaleRegistryEntries();

// The process that published the port, or -1.
pid_t PortOwner(port_id id);
// Published ports of that name, lowest id first.
std::vector<PortRegistryEntry> PublishedPortsNamed(const char* name);

// Where the process serves its ports, or "" when the runtime folder is
// refused.
std::string TeamSocketPath(pid_t team);

} // namespace BPrivate
