// A barrier with a running hotkey map, in this process or another one: the
// mailbox is taken out of the command port, the map is asked through the
// mailbox's messenger for a new one, and the new one is awaited. Since the
// map handles its messages in order, everything sent to it before has been
// handled when the new mailbox arrives. The port is awaited when it is not
// there yet.
#pragma once

#include <string>

// True once the barrier passed; false with *error set after a few seconds.
bool SyncWithMap(std::string* error);
