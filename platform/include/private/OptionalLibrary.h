// A library of the desktop that a session may lack (libsystemd's sd-bus,
// libcanberra, xcb), opened at run time. A library or function that is not
// there leaves the feature that needs it out; it never stops the program.
#pragma once

#include <dlfcn.h>

namespace BPrivate {

class OptionalLibrary {
public:
    // Opens the library by its run-time name, such as "libsystemd.so.0".
    explicit OptionalLibrary(const char* soname) : fHandle(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {}
    // The library stays loaded: functions found in it may be in use on
    // other threads until the process ends.
    ~OptionalLibrary() = default;
    OptionalLibrary(const OptionalLibrary&) = delete;
    OptionalLibrary& operator=(const OptionalLibrary&) = delete;

    // Sets *function to the library's function of that name; false, and
    // *function NULL, when the library or the function is missing.
    template <class Function> bool Find(const char* name, Function** function) const {
        *function =
            fHandle != nullptr ? reinterpret_cast<Function*>(dlsym(fHandle, name)) : nullptr;
        return *function != nullptr;
    }

private:
    void* fHandle;
};

} // namespace BPrivate
