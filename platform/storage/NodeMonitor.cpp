// One inotify instance and one thread per process serve every watch. Linux
// watches inodes, as the platform watches nodes, so a watch never follows a
// path to a new file. The watch is added through /proc/self/fd of a handle
// opened on the remembered path and checked against the node, so that a
// file swapped in between is never watched by mistake. A folder watched for
// its entries reports each inotify entry event as one message; a rename
// within the folder is two, the entry moved out and the entry moved in.
#include <NodeMonitor.h>

#include <AppDefs.h>
#include <Message.h>
#include <NodePaths.h>
#include <StorageStatus.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kStatEvents = IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE;
constexpr uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32 kKnownFlags = B_WATCH_STAT | B_WATCH_DIRECTORY;

uint32_t InotifyMask(uint32 flags) {
    return ((flags & B_WATCH_STAT) != 0 ? kStatEvents : 0) |
           ((flags & B_WATCH_DIRECTORY) != 0 ? kEntryEvents : 0);
}
// A looper that does not take its messages loses notices rather than
// holding up every other watch of the process.
constexpr bigtime_t kDeliveryTimeout = 250000;

class NodeMonitor {
public:
    static NodeMonitor& Default() {
        // Never destroyed: its thread runs until the process ends.
        static NodeMonitor* monitor = new NodeMonitor;
        return *monitor;
    }

    status_t Watch(const node_ref& node, uint32 flags, const BMessenger& target) {
        std::lock_guard<std::mutex> guard(fLock);
        status_t status = Start();
        if (status != B_OK)
            return status;
        const std::string path = BPrivate::FindNodePath(node);
        if (path.empty())
            return B_BAD_VALUE;
        // inotify has one watch, with one mask, per node: it must serve
        // every target's flags.
        uint32 allFlags = flags;
        for (const auto& [watch, watched] : fWatches) {
            if (watched.node == node) {
                for (const Target& other : watched.targets)
                    allFlags |= other.flags;
            }
        }
        int watch = -1;
        status = AddInotifyWatch(node, path, allFlags, &watch);
        if (status != B_OK)
            return status;
        Watched& watched = fWatches[watch];
        watched.node = node;
        auto found = std::find_if(watched.targets.begin(), watched.targets.end(),
                                  [&](const Target& known) { return known.messenger == target; });
        if (found == watched.targets.end())
            watched.targets.push_back(Target{target, flags});
        else
            found->flags |= flags;
        return B_OK;
    }

    // Ends the target's watches: of one node, or of all with NULL.
    void Stop(const BMessenger& target, const node_ref* node) {
        std::lock_guard<std::mutex> guard(fLock);
        for (auto it = fWatches.begin(); it != fWatches.end();) {
            std::vector<Target>& targets = it->second.targets;
            if (node == nullptr || it->second.node == *node)
                targets.erase(
                    std::remove_if(targets.begin(), targets.end(),
                                   [&](const Target& known) { return known.messenger == target; }),
                    targets.end());
            if (targets.empty()) {
                inotify_rm_watch(fInotify, it->first);
                it = fWatches.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    struct Target {
        BMessenger messenger;
        uint32 flags;
    };
    struct Watched {
        node_ref node;
        std::vector<Target> targets;
    };

    NodeMonitor() = default;

    // Called with fLock held.
    status_t Start() {
        if (fInotify >= 0)
            return B_OK;
        const int inotify = inotify_init1(IN_CLOEXEC);
        if (inotify < 0)
            return BPrivate::StatusFromErrno(errno);
        try {
            std::thread([this, inotify] { Loop(inotify); }).detach();
        } catch (const std::system_error&) {
            close(inotify);
            return B_NO_MEMORY;
        }
        fInotify = inotify;
        return B_OK;
    }

    status_t AddInotifyWatch(const node_ref& node, const std::string& path, uint32 flags,
                             int* watch) const {
        const int handle = open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0)
            return errno == ENOENT ? B_ENTRY_NOT_FOUND : BPrivate::StatusFromErrno(errno);
        struct stat info;
        status_t status = B_OK;
        if (fstat(handle, &info) != 0 || node_ref(info.st_dev, info.st_ino) != node) {
            status = B_ENTRY_NOT_FOUND;
        } else if ((flags & B_WATCH_DIRECTORY) != 0 && !S_ISDIR(info.st_mode)) {
            status = B_NOT_A_DIRECTORY;
        } else {
            const std::string procPath = "/proc/self/fd/" + std::to_string(handle);
            *watch = inotify_add_watch(fInotify, procPath.c_str(), InotifyMask(flags));
            if (*watch < 0)
                status = BPrivate::StatusFromErrno(errno);
        }
        close(handle);
        return status;
    }

    void Loop(int inotify) {
        alignas(
            struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
        while (true) {
            const ssize_t length = read(inotify, buffer, sizeof(buffer));
            if (length < 0 && errno == EINTR)
                continue;
            if (length <= 0)
                return;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
                Handle(*event);
                offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            }
        }
    }

    void Handle(const struct inotify_event& event) {
        if (event.mask & IN_Q_OVERFLOW) {
            NoticeEveryWatch();
            return;
        }
        BMessage message(B_NODE_MONITOR);
        uint32 flag = 0;
        std::vector<BMessenger> targets;
        {
            std::lock_guard<std::mutex> guard(fLock);
            auto found = fWatches.find(event.wd);
            if (found == fWatches.end())
                return;
            // The node is gone (or its watch removed): nothing more comes.
            if (event.mask & IN_IGNORED) {
                fWatches.erase(found);
                return;
            }
            const Watched& watched = found->second;
            // A folder's watch also reports the changes of the files in
            // it, with their names; only its own count as its stat.
            if ((event.mask & kStatEvents) != 0 && event.len == 0) {
                flag = B_WATCH_STAT;
                message = StatNotice(watched.node);
            } else if ((event.mask & kEntryEvents) != 0 && event.len != 0) {
                flag = B_WATCH_DIRECTORY;
                AddEntryFields(event, watched, &message);
                message.AddInt32("device", static_cast<int32>(watched.node.device));
            } else {
                return;
            }
            for (const Target& target : watched.targets) {
                if ((target.flags & flag) != 0)
                    targets.push_back(target.messenger);
            }
        }
        for (const BMessenger& target : targets)
            target.SendMessage(&message, nullptr, kDeliveryTimeout);
    }

    // The kernel's queue overflowed and dropped notices: any watched node
    // may have changed unheard, so every target is told that each node it
    // watches changed, whatever it watches it for, and looks again.
    void NoticeEveryWatch() {
        std::vector<std::pair<BMessenger, BMessage>> notices;
        {
            std::lock_guard<std::mutex> guard(fLock);
            for (const auto& [watch, watched] : fWatches) {
                for (const Target& target : watched.targets)
                    notices.emplace_back(target.messenger, StatNotice(watched.node));
            }
        }
        for (auto& [target, message] : notices)
            target.SendMessage(&message, nullptr, kDeliveryTimeout);
    }

    static BMessage StatNotice(const node_ref& node) {
        BMessage message(B_NODE_MONITOR);
        message.AddInt32("opcode", B_STAT_CHANGED);
        message.AddInt64("node", static_cast<int64>(node.node));
        message.AddInt32("device", static_cast<int32>(node.device));
        return message;
    }

    static void AddEntryFields(const struct inotify_event& event, const Watched& folder,
                               BMessage* message) {
        const int64 directory = static_cast<int64>(folder.node.node);
        if (event.mask & IN_CREATE) {
            message->AddInt32("opcode", B_ENTRY_CREATED);
            message->AddInt64("directory", directory);
        } else if (event.mask & IN_DELETE) {
            message->AddInt32("opcode", B_ENTRY_REMOVED);
            message->AddInt64("directory", directory);
        } else {
            message->AddInt32("opcode", B_ENTRY_MOVED);
            message->AddInt64((event.mask & IN_MOVED_TO) ? "to directory" : "from directory",
                              directory);
        }
        message->AddString("name", event.name);
    }

    std::mutex fLock;
    int fInotify = -1;
    std::map<int, Watched> fWatches;
};

} // namespace

status_t watch_node(const node_ref* node, uint32 flags, const BMessenger& target) {
    if (node == nullptr || target.Team() < 0)
        return B_BAD_VALUE;
    if (flags == B_STOP_WATCHING) {
        NodeMonitor::Default().Stop(target, node);
        return B_OK;
    }
    if ((flags & ~kKnownFlags) != 0)
        return B_UNSUPPORTED;
    return NodeMonitor::Default().Watch(*node, flags, target);
}

status_t watch_node(const node_ref* node, uint32 flags, const BHandler* handler,
                    const BLooper* looper) {
    status_t status = B_OK;
    const BMessenger target(handler, looper, &status);
    return status != B_OK ? B_BAD_VALUE : watch_node(node, flags, target);
}

status_t stop_watching(const BMessenger& target) {
    if (target.Team() < 0)
        return B_BAD_VALUE;
    NodeMonitor::Default().Stop(target, nullptr);
    return B_OK;
}

status_t stop_watching(const BHandler* handler, const BLooper* looper) {
    status_t status = B_OK;
    const BMessenger target(handler, looper, &status);
    return status != B_OK ? B_BAD_VALUE : stop_watching(target);
}
