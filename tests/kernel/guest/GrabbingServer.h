// input_server --grab --devices run in the guest as a desktop would run it,
// with a reader on its virtual device ("Velnor virtual input") in the
// desktop's place.
#pragma once

#include "../../input_server/ChildProcess.h"
#include "Evdev.h"

#include <memory>
#include <string>
#include <vector>

// The i8042 keyboard of the machine, whose keys the host presses.
constexpr char kMachineKeyboard[] = "AT Translated Set 2 keyboard";
constexpr char kVirtualDevice[] = "Velnor virtual input";

class GrabbingServer {
public:
    // Starts input_server --grab --devices with options after them.
    explicit GrabbingServer(const std::vector<std::string>& options = {"--no-filters"});

    // Waits for the virtual device and opens it, then for the machine's
    // keyboard to be taken: a key tapped on it from the host (a keypad digit)
    // comes out of the virtual device. What the virtual device gave until
    // then is kept (ReportsUntilTaken) and its reader cleared. False, with
    // the reason in a failure, when either does not happen in time.
    bool WaitUntilTaken();
    const std::vector<std::string>& ReportsUntilTaken() const { return fUntilTaken; }

    // Ends the server with SIGTERM and answers what it said.
    std::string Stop();

    Evdev::Reader& Virtual() { return *fVirtual; }
    ChildProcess& Process() { return fProcess; }

private:
    ChildProcess fProcess;
    std::unique_ptr<Evdev::Reader> fVirtual;
    std::vector<std::string> fUntilTaken;
};
