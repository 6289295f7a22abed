// The test desktop's machine, by the files of its run folder: the disk
// image and machine.env that make-image.sh leaves there, and the sockets,
// logs and pid file of the running guest.
#pragma once

#include "../support/QemuMachine.h"

#include <string>

class DesktopMachine {
public:
    // The user whose desktop session the guest runs.
    static constexpr const char* kUser = "velnor";

    explicit DesktopMachine(std::string runFolder) : fFolder(std::move(runFolder)) {}

    std::string Path(const std::string& leaf) const { return fFolder + "/" + leaf; }
    std::string AgentSocket() const { return Path("agent.sock"); }
    std::string MonitorSocket() const { return Path("qmp.sock"); }
    std::string SerialLog() const { return Path("serial.log"); }
    std::string PidFile() const { return Path("qemu.pid"); }

    // The machine as make-image.sh described it; throws std::runtime_error
    // when it made none.
    QemuMachine Machine() const;

private:
    std::string fFolder;
};
