// kwin-peer kwin | kwin-peer stranger NAME: the part of KWin the focus
// tracker talks to. As "kwin" it owns org.kde.KWin and serves
// /Scripting (loadScript, isScriptLoaded, unloadScript) and the loaded
// script's run, which reads the script and prints "script NAME" with the
// connection its callDBus names; each line "APP TITLE" on standard input
// then becomes the call the script makes when a window takes the focus,
// and "sent" is printed once it is answered. As "stranger" it makes the same
// call to NAME without owning org.kde.KWin, and prints "accepted" or
// "refused ERROR". Every load and unload is printed too.
#include "../../support/BusLines.h"

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string gScriptPath;
std::string gTracker;

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int OnLoadScript(sd_bus_message* message, void*, sd_bus_error*) {
    const char* path = nullptr;
    const char* plugin = nullptr;
    const int read = sd_bus_message_read(message, "ss", &path, &plugin);
    if (read < 0)
        return read;
    gScriptPath = path;
    Say(std::string("loaded ") + path + " as " + plugin);
    return sd_bus_reply_method_return(message, "i", 1);
}

int OnIsScriptLoaded(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "b", 0);
}

int OnUnloadScript(sd_bus_message* message, void*, sd_bus_error*) {
    const char* plugin = nullptr;
    const int read = sd_bus_message_read(message, "s", &plugin);
    if (read < 0)
        return read;
    Say(std::string("unloaded ") + plugin);
    return sd_bus_reply_method_return(message, "b", 1);
}

// What KWin does on run: reads the file, whose callDBus names the tracker.
int OnRun(sd_bus_message* message, void*, sd_bus_error*) {
    std::stringstream text;
    text << std::ifstream(gScriptPath).rdbuf();
    const std::string script = text.str();
    const std::string call = "callDBus(\"";
    const size_t start = script.find(call);
    if (start == std::string::npos || script.find("workspace.windowActivated") == std::string::npos)
        Say("script without callDBus or windowActivated");
    else
        gTracker = script.substr(start + call.size(),
                                 script.find('"', start + call.size()) - start - call.size());
    Say("script " + gTracker);
    return sd_bus_reply_method_return(message, "");
}

const sd_bus_vtable kScripting[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("loadScript", "ss", "i", OnLoadScript, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("isScriptLoaded", "s", "b", OnIsScriptLoaded, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("unloadScript", "s", "b", OnUnloadScript, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kScript[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("run", "", "", OnRun, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

void Activate(sd_bus* bus, const std::string& line, bool stranger) {
    const size_t blank = line.find(' ');
    const std::string app = line.substr(0, blank);
    const std::string title = blank == std::string::npos ? "" : line.substr(blank + 1);
    sd_bus_error error{};
    const int called = sd_bus_call_method(bus, gTracker.c_str(), "/org/velnor/FocusTracker",
                                          "org.velnor.FocusTracker", "Activated", &error, nullptr,
                                          "ss", app.c_str(), title.c_str());
    if (called >= 0)
        Say(stranger ? "accepted" : "sent");
    else
        Say(std::string("refused ") + (error.name != nullptr ? error.name : "?"));
    sd_bus_error_free(&error);
}

} // namespace

int main(int argc, char** argv) {
    const bool kwin = argc == 2 && std::strcmp(argv[1], "kwin") == 0;
    const bool stranger = argc == 3 && std::strcmp(argv[1], "stranger") == 0;
    if (!kwin && !stranger) {
        std::fprintf(stderr, "usage: kwin-peer kwin | kwin-peer stranger NAME\n");
        return 2;
    }
    if (stranger)
        gTracker = argv[2];
    sd_bus* bus = nullptr;
    sd_bus_slot* scripting = nullptr;
    sd_bus_slot* script = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        (kwin && (sd_bus_add_object_vtable(bus, &scripting, "/Scripting", "org.kde.kwin.Scripting",
                                           kScripting, nullptr) < 0 ||
                  sd_bus_add_object_vtable(bus, &script, "/Scripting/Script1",
                                           "org.kde.kwin.Script", kScript, nullptr) < 0 ||
                  sd_bus_request_name(bus, "org.kde.KWin", 0) < 0))) {
        std::fprintf(stderr, "kwin-peer: no session bus to speak on\n");
        return 1;
    }
    Say("ready");
    if (!ServeBusReadingLines(bus, [&](const std::string& line) {
            Activate(bus, line, stranger);
            return true;
        }))
        return 1;
    // Stdin ended: go on serving until the tracker has unloaded its script.
    while (sd_bus_process(bus, nullptr) >= 0 && sd_bus_wait(bus, UINT64_MAX) >= 0) {
    }
    return 0;
}
