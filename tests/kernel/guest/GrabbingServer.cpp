#include "GrabbingServer.h"

#include "HostLink.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Command(const std::vector<std::string>& options) {
    std::vector<std::string> command = {INPUT_SERVER, "--grab", "--devices"};
    command.insert(command.end(), options.begin(), options.end());
    return command;
}

} // namespace

GrabbingServer::GrabbingServer(const std::vector<std::string>& options)
    : fProcess(Command(options)) {}

bool GrabbingServer::WaitUntilTaken() {
    std::string node = Evdev::NodeNamed(kVirtualDevice);
    if (node.empty()) {
        ADD_FAILURE() << "no virtual device appeared; input_server said:\n" << Stop();
        return false;
    }
    fVirtual = std::make_unique<Evdev::Reader>(node);
    // The keyboard is taken just after the virtual device is made, and a key
    // pressed before that is dropped: tap until one comes through.
    for (int tap = 0; tap < 20; ++tap) {
        HostLink::Key("kp_0", true);
        HostLink::Key("kp_0", false);
        if (fVirtual->ReadUntilReport("EV_KEY KEY_KP0 0",
                                      Evdev::Clock::now() + std::chrono::milliseconds(500))) {
            fUntilTaken = fVirtual->Reports();
            fVirtual->Clear();
            return true;
        }
    }
    ADD_FAILURE() << "no key tapped on the machine's keyboard came out of the virtual device; "
                     "input_server said:\n"
                  << Stop();
    return false;
}

std::string GrabbingServer::Stop() {
    fProcess.Signal(SIGTERM);
    fProcess.Finish();
    return fProcess.Errors();
}
