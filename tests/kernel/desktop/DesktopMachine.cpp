#include "DesktopMachine.h"

#include <fstream>
#include <map>
#include <stdexcept>

QemuMachine DesktopMachine::Machine() const {
    std::ifstream file(Path("machine.env"));
    if (!file)
        throw std::runtime_error("no " + Path("machine.env") + ": the image was not made");
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(file, line);) {
        size_t equals = line.find('=');
        if (equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    QemuMachine machine;
    machine.kernel = values["KERNEL"];
    machine.initrd = values["INITRD"];
    machine.kernelCommandLine = "root=/dev/vda rw console=ttyS0 panic=-1";
    machine.disks = {Path("desktop.img")};
    machine.ports = {{"org.velnor.agent", AgentSocket()}};
    machine.monitorSocket = MonitorSocket();
    machine.serialLog = SerialLog();
    machine.pidFile = PidFile();
    return machine;
}
