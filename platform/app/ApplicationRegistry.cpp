#include <ApplicationRegistry.h>

#include <Messenger.h>
#include <PortProbe.h>
#include <RuntimeDirectory.h>
#include <String.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace BPrivate {

namespace {

struct Registration {
    pid_t team;
    port_id port;
};

// The entry's file name, or empty when the signature cannot have one.
std::string EntryName(const char* signature) {
    if (signature == nullptr || signature[0] == '\0')
        return std::string();
    std::string name;
    for (const char* c = signature; *c != '\0'; c++) {
        const unsigned char byte = static_cast<unsigned char>(*c);
        const char lower = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte);
        const bool plain = (lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9') ||
                           lower == '+' || lower == '_' || lower == '-' ||
                           (lower == '.' && c != signature);
        if (plain) {
            name += lower;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof(escaped), "%%%02X", byte);
            name += escaped;
        }
    }
    return name.size() > NAME_MAX ? std::string() : name;
}

status_t EntryPath(const char* signature, std::string* path) {
    const std::string name = EntryName(signature);
    if (name.empty())
        return B_BAD_VALUE;
    BString folder;
    const status_t status = GetRuntimeSubdirectory("apps", &folder);
    if (status != B_OK)
        return status;
    *path = std::string(folder.String()) + "/" + name;
    return B_OK;
}

bool ReadEntry(const std::string& path, Registration* registration) {
    char target[64];
    const ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    long team = 0;
    long port = 0;
    char end = '\0';
    if (std::sscanf(target, "%ld:%ld%c", &team, &port, &end) != 2 || team <= 0 || port < 0)
        return false;
    registration->team = static_cast<pid_t>(team);
    registration->port = static_cast<port_id>(port);
    return true;
}

// Gone only when the registrant's port is, or is no longer the
// registrant's: an owner that cannot answer just now (overloaded, stopped)
// keeps its signature.
bool IsGone(const Registration& registration) {
    port_info info;
    bool closed;
    switch (ProbePort(registration.port, &info, &closed)) {
    case PortState::kLive:
        return info.team != static_cast<team_id>(registration.team);
    case PortState::kGone:
        return true;
    case PortState::kUnknown:
        return false;
    }
    return false;
}

std::string EntryTarget(port_id port) {
    return std::to_string(getpid()) + ":" + std::to_string(port);
}

// Serialises registrations, so that two processes replacing one stale entry
// cannot remove each other's fresh one.
class RegistryLock {
public:
    explicit RegistryLock(const std::string& entryPath) {
        const std::string lockPath = entryPath.substr(0, entryPath.rfind('/')) + "/.lock";
        fFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fFd >= 0) {
            while (flock(fFd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~RegistryLock() {
        if (fFd >= 0)
            close(fFd);
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

    bool Held() const { return fFd >= 0; }

private:
    int fFd;
};

} // namespace

status_t RegisterApplication(const char* signature, port_id port) {
    std::string path;
    status_t status = EntryPath(signature, &path);
    if (status != B_OK)
        return status;
    RegistryLock lock(path);
    if (!lock.Held())
        return B_PERMISSION_DENIED;

    Registration existing;
    if (ReadEntry(path, &existing)) {
        if (existing.team == getpid() && existing.port == port)
            return B_OK;
        if (!IsGone(existing))
            return B_ALREADY_RUNNING;
    }
    unlink(path.c_str());
    if (symlink(EntryTarget(port).c_str(), path.c_str()) != 0)
        return errno == EACCES ? B_PERMISSION_DENIED : B_ERROR;
    return B_OK;
}

void UnregisterApplication(const char* signature, port_id port) {
    std::string path;
    if (EntryPath(signature, &path) != B_OK)
        return;
    RegistryLock lock(path);
    Registration existing;
    if (ReadEntry(path, &existing) && existing.team == getpid() && existing.port == port)
        unlink(path.c_str());
}

status_t FindApplication(const char* signature, team_id team, team_id* foundTeam,
                         port_id* foundPort) {
    if (signature == nullptr)
        return B_BAD_VALUE;
    std::string path;
    if (EntryPath(signature, &path) != B_OK)
        return B_ERROR;
    Registration registration;
    if (!ReadEntry(path, &registration) || IsGone(registration))
        return B_ERROR;
    if (team >= 0 && team != static_cast<team_id>(registration.team))
        return B_ERROR;
    if (foundTeam != nullptr)
        *foundTeam = static_cast<team_id>(registration.team);
    if (foundPort != nullptr)
        *foundPort = registration.port;
    return B_OK;
}

} // namespace BPrivate

BMessenger::BMessenger(const char* signature, team_id team, status_t* result) {
    team_id foundTeam = -1;
    port_id foundPort = -1;
    const status_t status = BPrivate::FindApplication(signature, team, &foundTeam, &foundPort);
    if (status == B_OK) {
        fTeam = foundTeam;
        fPort = foundPort;
        fHandlerToken = -1;
    }
    if (result != nullptr)
        *result = status;
}
