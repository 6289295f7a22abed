// shell-focus-peer owner|stranger: speaks the velnor-focus GNOME Shell
// extension's interface on the session bus. Each line "APP TITLE" on
// standard input becomes the focused window: the owner, which holds
// org.velnor.ShellFocus, answers Get with it and signals Changed; a
// stranger only signals Changed, from a connection that owns no name. After
// each line it prints "sent", once the bus has taken the signal.
#include "../../support/BusLines.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr char kName[] = "org.velnor.ShellFocus";
constexpr char kPath[] = "/org/velnor/ShellFocus";
constexpr char kInterface[] = "org.velnor.ShellFocus";

std::string gApp;
std::string gTitle;

int OnGet(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "ss", gApp.c_str(), gTitle.c_str());
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Get", "", "ss", OnGet, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Changed", "ss", 0),
    SD_BUS_VTABLE_END,
};

// Emits, then asks the bus something: the bus has routed the signal once
// the answer comes.
bool Send(sd_bus* bus) {
    sd_bus_error error{};
    const bool sent = sd_bus_emit_signal(bus, kPath, kInterface, "Changed", "ss", gApp.c_str(),
                                         gTitle.c_str()) >= 0 &&
                      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                         "org.freedesktop.DBus", "GetId", &error, nullptr, "") >= 0;
    sd_bus_error_free(&error);
    return sent;
}

} // namespace

int main(int argc, char** argv) {
    const bool owner = argc == 2 && std::strcmp(argv[1], "owner") == 0;
    if (argc != 2 || (!owner && std::strcmp(argv[1], "stranger") != 0)) {
        std::fprintf(stderr, "usage: shell-focus-peer owner|stranger\n");
        return 2;
    }
    sd_bus* bus = nullptr;
    sd_bus_slot* slot = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        (owner && (sd_bus_add_object_vtable(bus, &slot, kPath, kInterface, kVtable, nullptr) < 0 ||
                   sd_bus_request_name(bus, kName, 0) < 0))) {
        std::fprintf(stderr, "shell-focus-peer: no session bus to speak on\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    // Answers Get while it waits for the next line.
    const bool served = ServeBusReadingLines(bus, [&](const std::string& line) {
        const size_t blank = line.find(' ');
        gApp = line.substr(0, blank);
        gTitle = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (!Send(bus))
            return false;
        std::printf("sent\n");
        std::fflush(stdout);
        return true;
    });
    return served ? 0 : 1;
}
