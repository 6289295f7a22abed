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
    // pressed before that is dropped: tap until one comes through, a key of
    // its own each time, so that a late tap of an earlier try is not taken
    // for this one's (it would come before it), and waiting longer each time.
    for (int tap = 0; tap < 10; ++tap) {
        std::string digit = std::to_string(tap);
        HostLink::Key("kp_" + digit, true);
        HostLink::Key("kp_" + digit, false);
        if (fVirtual->ReadUntilReport("EV_KEY KEY_KP" + digit + " 0",
                                      Evdev::Clock::now() +
                                          std::chrono::milliseconds(300) * (tap + 1))) {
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
