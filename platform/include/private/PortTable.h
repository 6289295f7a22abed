// The ports this process owns, by id. Thread-safe.
#pragma once

#include <LocalPort.h>

#include <memory>
#include <vector>

namespace BPrivate {

std::shared_ptr<LocalPort> FindLocalPort(port_id id);
// The open port of that name with the lowest id, or B_NAME_NOT_FOUND.
port_id FindLocalPortByName(const char* name);
// False when the process already owns B_MAX_PORT_COUNT ports, or one with
// that id.
bool InsertLocalPort(std::shared_ptr<LocalPort> port);
std::shared_ptr<LocalPort> RemoveLocalPort(port_id id);
std::vector<port_id> LocalPortIds();

} // namespace BPrivate
