// Modules of the platform that hold what a machine may lack (libxkbcommon,
// xcb, libwayland, sd-bus): they lie beside the platform library, which
// opens them when it first needs them.
#pragma once

#include <string>

namespace BPrivate {

// The folder of the platform library, with its slash: where the library was
// loaded from, or for a program that carries the platform in itself, where
// that program would have found the library. Empty when it cannot be told.
const std::string& PlatformFolder();

// dlopen of the module of that file name in PlatformFolder(); NULL when it
// is not there or a library it needs is missing.
void* OpenPlatformModule(const char* fileName);

} // namespace BPrivate
