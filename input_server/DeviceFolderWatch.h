// The folder of the input device nodes, watched with inotify for devices
// plugged in while the input server runs: a node that appears, or whose
// permissions change (udev gives a new node its group a moment after the
// kernel makes it, so the first try may be refused).
#pragma once

#include <memory>
#include <string>
#include <vector>

class DeviceFolderWatch {
public:
    // Watches folder. Null with *error set to the errno that says why when
    // it cannot be watched.
    static std::unique_ptr<DeviceFolderWatch> Create(const std::string& folder, int* error);
    ~DeviceFolderWatch();

    // Readable when there is news.
    int Fd() const { return fFd; }

    // Reads the news there is, never waiting, and answers the paths of the
    // event nodes that appeared or changed, each once, in order. When the
    // kernel had to drop news, every event node in the folder is among them.
    std::vector<std::string> Changed();

    DeviceFolderWatch(const DeviceFolderWatch&) = delete;
    DeviceFolderWatch& operator=(const DeviceFolderWatch&) = delete;

private:
    DeviceFolderWatch(int fd, std::string folder) : fFd(fd), fFolder(std::move(folder)) {}

    int fFd;
    std::string fFolder;
};
