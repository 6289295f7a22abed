#include <PlatformModule.h>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <initializer_list>

namespace {

// The folder, with its slash, of the file that holds this code: the shared
// library, or the program the platform is linked into. Empty when it cannot
// be told.
std::string OwnFolder() {
    std::string self;
#ifdef VELNOR_PROGRAM_TO_PLATFORM
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length > 0 && static_cast<size_t>(length) < sizeof path)
        self.assign(path, static_cast<size_t>(length));
#else
    Dl_info info = {};
    if (dladdr(reinterpret_cast<void*>(&BPrivate::OpenPlatformModule), &info) != 0 &&
        info.dli_fname != nullptr)
        self = info.dli_fname;
#endif
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string() : self.substr(0, slash + 1);
}

std::string FindPlatformFolder() {
    const std::string own = OwnFolder();
#ifdef VELNOR_PROGRAM_TO_PLATFORM
    // Where the program's search path would have found the library: the
    // private folder once installed, else the build tree's platform folder.
    if (!own.empty()) {
        for (const char* relative :
             {VELNOR_PROGRAM_TO_PLATFORM, VELNOR_PROGRAM_TO_BUILT_PLATFORM}) {
            const std::string folder = own + relative + "/";
            if (access(folder.c_str(), F_OK) == 0)
                return folder;
        }
        return std::string();
    }
#endif
    return own;
}

} // namespace

const std::string& BPrivate::PlatformFolder() {
    // Never destroyed: threads that outlive the static objects (the focus
    // tracker's) may still open a module as the process ends.
    static const std::string& folder = *new std::string(FindPlatformFolder());
    return folder;
}

void* BPrivate::OpenPlatformModule(const char* fileName) {
    return dlopen((PlatformFolder() + fileName).c_str(), RTLD_NOW | RTLD_LOCAL);
}
