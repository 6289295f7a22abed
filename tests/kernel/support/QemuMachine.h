// A guest of the kernel tests: Debian's kernel under qemu-system-x86_64 with
// software emulation, reached through QMP and virtio-serial sockets. The
// machine runs detached from the program that starts it, so that one CTest
// case can boot it, others use it and a last one stop it.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct QemuMachine {
    std::string kernel;
    std::string initrd;
    std::string kernelCommandLine;
    // Raw disk images, the first /dev/vda; what the guest writes to them is
    // thrown away when it stops, so every boot starts from the same disks.
    std::vector<std::string> disks;
    // Virtio-serial ports, by the name the guest sees them under
    // (/dev/virtio-ports/NAME), each offered to the host as a unix socket.
    std::vector<std::pair<std::string, std::string>> ports;
    std::string monitorSocket; // QMP
    std::string serialLog;     // the guest's console
    std::string pidFile;
    int memoryMiB = 1024;
    int cpus = 2;

    // The qemu-system-x86_64 command that runs it.
    std::vector<std::string> CommandLine() const;

    // Starts it in a session of its own, its output in LOG; it is killed
    // after LIFETIME whatever happens, so a run that never stops it leaves
    // nothing behind. Throws std::runtime_error when QEMU cannot start.
    void StartDetached(const std::string& log, std::chrono::seconds lifetime) const;

    // Ends the machine that PIDFILE names, through QMP's "quit", or killed
    // when it does not end in time. Nothing happens when it is not running.
    static void Stop(const std::string& monitorSocket, const std::string& pidFile);
};
