#include <PlatformModule.h>

#include <dlfcn.h>

#include <string>

void* BPrivate::OpenPlatformModule(const char* fileName) {
    Dl_info info = {};
    std::string path = fileName;
    if (dladdr(reinterpret_cast<void*>(&OpenPlatformModule), &info) != 0 &&
        info.dli_fname != nullptr) {
        const std::string self = info.dli_fname;
        const size_t slash = self.rfind('/');
        if (slash != std::string::npos)
            path = self.substr(0, slash + 1) + fileName;
    }
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
