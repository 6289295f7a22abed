#include <BootPaths.h>
#include <PlatformModule.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace BPrivate {

namespace {

// "prefix" or "prefix/..." but not "prefixmore".
bool HasLeadingComponents(const char* path, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return std::strncmp(path, prefix, length) == 0 && (path[length] == '\0' || path[length] == '/');
}

std::string ConfigFolder() {
    // XDG asks that a relative value be ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    return HomeFolder() + "/.config";
}

} // namespace

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return home;

    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr)
        return found->pw_dir;
    return "/";
}

std::string SystemFolder() {
    const std::string& platform = PlatformFolder();
    return platform.empty() ? "/boot/beos/system" : platform + "system";
}

std::string MapBootPath(const char* path) {
    if (path == nullptr)
        return std::string();

    struct Mapping {
        const char* prefix;
        std::string (*target)();
    };
    // The longer prefix first: the settings folder lies inside the home one.
    static constexpr Mapping kMappings[] = {
        {"/boot/home/config/settings", ConfigFolder},
        {"/boot/home", HomeFolder},
        {"/boot/beos/system", SystemFolder},
    };
    for (const Mapping& mapping : kMappings) {
        if (HasLeadingComponents(path, mapping.prefix))
            return mapping.target() + (path + std::strlen(mapping.prefix));
    }
    return path;
}

} // namespace BPrivate
