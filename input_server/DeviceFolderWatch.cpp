#include "DeviceFolderWatch.h"

#include "DeviceSource.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>

std::unique_ptr<DeviceFolderWatch> DeviceFolderWatch::Create(const std::string& folder,
                                                             int* error) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    // A node moved in counts as one made: udev may make a node elsewhere and
    // rename it into place.
    if (inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_ONLYDIR) <
        0) {
        *error = errno;
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<DeviceFolderWatch>(new DeviceFolderWatch(fd, folder));
}

DeviceFolderWatch::~DeviceFolderWatch() {
    close(fFd);
}

std::vector<std::string> DeviceFolderWatch::Changed() {
    std::vector<std::string> paths;
    auto add = [&paths](const std::string& path) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    };
    bool overflowed = false;
    alignas(inotify_event) char buffer[4096];
    ssize_t count;
    while ((count = read(fFd, buffer, sizeof buffer)) > 0) {
        for (char* at = buffer; at < buffer + count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            overflowed = overflowed || (event->mask & IN_Q_OVERFLOW) != 0;
            if (event->len == 0 || !DeviceSource::IsEventNodeName(event->name))
                continue;
            add((std::filesystem::path(fFolder) / event->name).string());
        }
    }
    // The kernel dropped news: any node there may be new.
    if (overflowed) {
        std::error_code ignored;
        for (const std::string& path : DeviceSource::EventNodePaths(fFolder, &ignored))
            add(path);
    }
    return paths;
}
