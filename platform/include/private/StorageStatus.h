// The platform status for a Linux errno value.
#pragma once

#include <SupportDefs.h>

namespace BPrivate {

// ENOENT -> B_ENTRY_NOT_FOUND, EACCES -> B_PERMISSION_DENIED and so on;
// anything without a closer code is B_ERROR.
status_t StatusFromErrno(int error);

} // namespace BPrivate
