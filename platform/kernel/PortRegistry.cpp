#include <PortRegistry.h>

#include <RuntimeDirectory.h>

#include <OS.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

std::string Subfolder(const char* leaf) {
    BString path;
    if (GetRuntimeSubdirectory(leaf, &path) != B_OK)
        return std::string();
    return path.String();
}

// Never destroyed, like the other process-wide state of the ports: exit
// handlers and detached threads may still use them while statics go away.
const std::string& PortsFolder() {
    static const std::string* folder = new std::string(Subfolder("ports"));
    return *folder;
}

const std::string& TeamsFolder() {
    static const std::string* folder = new std::string(Subfolder("teams"));
    return *folder;
}

// Digits of the id counter: INT_MAX has ten.
constexpr int kCounterDigits = 10;

std::string EntryPath(port_id id) {
    return PortsFolder() + "/" + std::to_string(id);
}

std::string HexName(const char* name) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char* c = name; *c != '\0'; c++) {
        hex += kDigits[uint8(*c) >> 4];
        hex += kDigits[uint8(*c) & 0xf];
    }
    return hex;
}

// Ids never repeat, so what a process learned of an owner stays true.
struct OwnerCache {
    std::mutex mutex;
    std::map<port_id, pid_t> owners;
};

OwnerCache& TheOwnerCache() {
    static OwnerCache* cache = new OwnerCache;
    return *cache;
}

// Reads "<pid>:<hex>" from the entry; false when there is none or it is not
// of that form.
bool ReadEntry(port_id id, pid_t* owner, std::string* hexName) {
    char target[PATH_MAX];
    ssize_t length = readlink(EntryPath(id).c_str(), target, sizeof(target) - 1);
    if (length <= 0)
        return false;
    target[length] = '\0';
    char* colon = strchr(target, ':');
    if (colon == nullptr)
        return false;
    *colon = '\0';
    char* end;
    long pid = strtol(target, &end, 10);
    if (end == target || *end != '\0' || pid <= 0 || pid > INT_MAX)
        return false;
    *owner = pid_t(pid);
    if (hexName != nullptr)
        *hexName = colon + 1;
    return true;
}

// Calls visit(name) for every entry of the folder but "." and "..".
template <typename Visit> void ForEachEntry(const std::string& folder, Visit visit) {
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return;
    while (struct dirent* entry = readdir(directory)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    }
    closedir(directory);
}

// The number a name starts with and, in *rest, what follows it; 0 if none.
long LeadingNumber(const char* name, const char** rest) {
    char* end;
    long number = strtol(name, &end, 10);
    *rest = end;
    return end == name || number <= 0 || number > INT_MAX ? 0 : number;
}

// The highest id any entry of the registry has, or 0.
long HighestPublishedId() {
    long highest = 0;
    ForEachEntry(PortsFolder(), [&](const char* name) {
        const char* rest;
        long id = LeadingNumber(name, &rest);
        if (*rest == '\0')
            highest = std::max(highest, id);
    });
    return highest;
}

} // namespace

port_id AllocatePortId() {
    static std::atomic<port_id> privateIds{1};
    if (PortsFolder().empty())
        return privateIds++;
    std::string counterPath = PortsFolder() + "/next-id";
    int fd = open(counterPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return B_NO_MORE_PORTS;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Always kCounterDigits digits, so that each update overwrites the whole
    // number in place and no moment leaves the file empty or half written.
    char text[kCounterDigits + 1] = {};
    ssize_t length = pread(fd, text, kCounterDigits, 0);
    char* end;
    long last = strtol(text, &end, 10);
    struct stat entry;
    bool sound = length == kCounterDigits && end == text + kCounterDigits && last >= 0 &&
                 last < INT_MAX && lstat(EntryPath(port_id(last + 1)).c_str(), &entry) != 0;
    if (!sound) {
        // New, or damaged (even set back below an id in use): go on past
        // every id that may still be in use.
        last = HighestPublishedId();
    }
    port_id id = B_NO_MORE_PORTS;
    if (last < INT_MAX) {
        char next[kCounterDigits + 2];
        snprintf(next, sizeof(next), "%0*d", kCounterDigits, int(last + 1));
        if (pwrite(fd, next, kCounterDigits, 0) == kCounterDigits)
            id = port_id(last + 1);
    }
    flock(fd, LOCK_UN);
    close(fd);
    return id;
}

bool PublishPort(port_id id, const char* name) {
    if (PortsFolder().empty())
        return false;
    std::string target = std::to_string(getpid()) + ":" + HexName(name);
    return symlink(target.c_str(), EntryPath(id).c_str()) == 0;
}

void UnpublishPort(port_id id) {
    if (!PortsFolder().empty())
        unlink(EntryPath(id).c_str());
}

void RemoveStalePortEntry(port_id id) {
    UnpublishPort(id);
    OwnerCache& cache = TheOwnerCache();
    std::lock_guard lock(cache.mutex);
    cache.owners.erase(id);
}

bool ProcessIsGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

void SweepStaleRegistryEntries() {
    if (PortsFolder().empty() || TeamsFolder().empty())
        return;
    ForEachEntry(PortsFolder(), [](const char* name) {
        const char* rest;
        long id = LeadingNumber(name, &rest);
        pid_t owner;
        if (id > 0 && *rest == '\0' && ReadEntry(port_id(id), &owner, nullptr) &&
            ProcessIsGone(owner))
            unlink(EntryPath(port_id(id)).c_str());
    });
    ForEachEntry(TeamsFolder(), [](const char* name) {
        const char* rest;
        long pid = LeadingNumber(name, &rest);
        if (pid > 0 && strcmp(rest, ".sock") == 0 && ProcessIsGone(pid_t(pid)))
            unlink((TeamsFolder() + "/" + name).c_str());
    });
}

pid_t PortOwner(port_id id) {
    if (id <= 0 || PortsFolder().empty())
        return -1;
    OwnerCache& cache = TheOwnerCache();
    {
        std::lock_guard lock(cache.mutex);
        auto found = cache.owners.find(id);
        if (found != cache.owners.end())
            return found->second;
    }
    pid_t owner;
    if (!ReadEntry(id, &owner, nullptr))
        return -1;
    std::lock_guard lock(cache.mutex);
    // Bounded: a long-lived process that met many ports starts over.
    if (cache.owners.size() >= 4 * B_MAX_PORT_COUNT)
        cache.owners.clear();
    cache.owners[id] = owner;
    return owner;
}

std::vector<PortRegistryEntry> PublishedPortsNamed(const char* name) {
    std::vector<PortRegistryEntry> entries;
    if (PortsFolder().empty())
        return entries;
    std::string wanted = HexName(name);
    ForEachEntry(PortsFolder(), [&](const char* entryName) {
        const char* rest;
        long id = LeadingNumber(entryName, &rest);
        pid_t owner;
        std::string hexName;
        if (id > 0 && *rest == '\0' && ReadEntry(port_id(id), &owner, &hexName) &&
            hexName == wanted)
            entries.push_back({port_id(id), owner});
    });
    std::sort(entries.begin(), entries.end(),
              [](const PortRegistryEntry& a, const PortRegistryEntry& b) { return a.id < b.id; });
    return entries;
}

std::string TeamSocketPath(pid_t team) {
    if (TeamsFolder().empty())
        return std::string();
    return TeamsFolder() + "/" + std::to_string(team) + ".sock";
}

} // namespace BPrivate
