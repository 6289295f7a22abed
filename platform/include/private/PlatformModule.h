// Modules of the platform that hold what a machine may lack (libxkbcommon,
// xcb, libwayland, sd-bus): they lie beside the platform library, which
// opens them when it first needs them.
#pragma once

namespace BPrivate {

// dlopen of the module of that file name in the platform library's own
// folder; NULL when it is not there or a library it needs is missing.
void* OpenPlatformModule(const char* fileName);

} // namespace BPrivate
