// Children this process starts and never waits for itself (the programs the
// roster launches, the desktop's helpers) are reaped as they end by one
// thread of the platform's, so that none is left a zombie and no caller,
// least of all one that handles input, waits for a child.
#pragma once

#include <sys/types.h>

namespace BPrivate {

// Has child reaped once it ends; returns at once. Thread-safe. The child
// must be this process's and must not be waited for elsewhere.
void ReapWhenEnded(pid_t child);

} // namespace BPrivate
