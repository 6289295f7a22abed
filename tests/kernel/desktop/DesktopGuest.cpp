// Boots and stops the test desktop for CTest: "boot" starts the guest of a
// run folder and returns once its user's session is up, "stop" ends it.
// The cases between them talk to the running guest.
#include "../support/DebianKernel.h"
#include "../support/GuestChannel.h"
#include "DesktopMachine.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: desktop_guest boot|stop RUN_FOLDER\n"
    "       desktop_guest kernel\n"
    "boot:   starts the test desktop of RUN_FOLDER (made by make-image.sh) and\n"
    "        returns once its user's session is up (exit status 1 if it is not).\n"
    "stop:   ends it.\n"
    "kernel: prints the kernel the test machines boot, a line each: its release,\n"
    "        its image, its initrd (empty if none) and its modules folder.\n";

// A machine that is never stopped still ends after this.
constexpr std::chrono::minutes kLifetime{30};
constexpr std::chrono::minutes kBootTime{4};

std::string Tail(const std::string& path, size_t lines) {
    std::ifstream file(path);
    std::vector<std::string> kept;
    for (std::string line; std::getline(file, line);) {
        kept.push_back(line);
        if (kept.size() > lines)
            kept.erase(kept.begin());
    }
    std::ostringstream text;
    for (const std::string& line : kept)
        text << line << "\n";
    return text.str();
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Boot(const DesktopMachine& desktop) {
    QemuMachine machine = desktop.Machine();
    QemuMachine::Stop(desktop.MonitorSocket(), desktop.PidFile());
    Clock::time_point start = Clock::now();
    machine.StartDetached(desktop.Path("qemu.log"), kLifetime);
    try {
        GuestChannel guest(desktop.AgentSocket(), start + kBootTime);
        guest.WaitForAgent(start + kBootTime);
        std::printf("desktop_guest: the agent answered after %.1f s\n", SecondsSince(start));
        GuestRun session = guest.Run(
            DesktopMachine::kUser,
            "until systemctl --user is-active -q graphical-session.target; do sleep 0.2; done",
            std::chrono::duration_cast<std::chrono::milliseconds>(start + kBootTime -
                                                                  Clock::now()));
        if (session.status != 0)
            throw std::runtime_error("the user's graphical session did not start: " +
                                     Describe(session));
        std::printf("desktop_guest: the session was up after %.1f s\n", SecondsSince(start));
        return 0;
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "desktop_guest: %s\nThe guest's console (%s) ends:\n%s", error.what(),
                     desktop.SerialLog().c_str(), Tail(desktop.SerialLog(), 40).c_str());
        QemuMachine::Stop(desktop.MonitorSocket(), desktop.PidFile());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::cout << kUsage;
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "kernel") == 0) {
        try {
            DebianKernel kernel = FindDebianKernel();
            std::cout << kernel.release << "\n"
                      << kernel.image << "\n"
                      << kernel.initrd << "\n"
                      << kernel.modules << "\n";
            return 0;
        } catch (const std::runtime_error& error) {
            std::cerr << "desktop_guest: " << error.what() << "\n";
            return 1;
        }
    }
    if (argc != 3 || (std::strcmp(argv[1], "boot") != 0 && std::strcmp(argv[1], "stop") != 0)) {
        std::cerr << kUsage;
        return 2;
    }
    DesktopMachine desktop(argv[2]);
    try {
        if (std::strcmp(argv[1], "boot") == 0)
            return Boot(desktop);
        QemuMachine::Stop(desktop.MonitorSocket(), desktop.PidFile());
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "desktop_guest: " << error.what() << "\n";
        return 1;
    }
}
