// input_server: the platform's input server on Linux. It loads filter
// add-ons, turns an event script and Linux input devices into the key and
// pointer events that applications would receive, passes each through the
// filters and prints what comes out as JSON lines; on a real desktop it
// takes the devices and delivers what comes out through a virtual device.
#include "DeviceFolderWatch.h"
#include "DeviceSource.h"
#include "FilterChain.h"
#include "FilterWatchdog.h"
#include "InputServer.h"
#include "OutputLines.h"
#include "ScreenSize.h"
#include "ServerLock.h"
#include "UinputDevice.h"
#include "VirtualDevice.h"
#include "X11Display.h"

#include <InputServerFilter.h>
#include <KeyboardLayout.h>
#include <PrintableText.h>
#include <RuntimeDirectory.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kUsage[] =
    "Usage: input_server [--filter PATH]... [--events FILE] [--device PATH]...\n"
    "                    [--no-filters] [--devices [--device-folder PATH]]\n"
    "                    [--grab] [--uinput PATH] [--json | --no-json | --readable]\n"
    "                    [--screen WxH] [--layout LAYOUT[:VARIANT]] [--unicode-entry]\n"
    "                    [--why] [--synthesized-pause MS]\n"
    "\n"
    "Runs the input server: loads the filter add-ons, reads an event script\n"
    "(one action a line, see docs/event-script.md), passes every key and\n"
    "pointer event it makes through the filters in order, and prints each\n"
    "event that comes out, and each notice of the platform (beep, alert,\n"
    "program started, folder shown), as one JSON line on standard output\n"
    "(see docs/message-json.md). Errors in the script go to standard error\n"
    "with their line number; the rest of the script still runs. What the\n"
    "filters, and the programs they start, print goes to standard error too,\n"
    "so that standard output carries only these lines.\n"
    "\n"
    "  --filter PATH   load this filter add-on; repeat for a chain, first\n"
    "                  given is first to filter. Default: the VelnorCatcher\n"
    "                  add-on beside this program, else the one installed\n"
    "                  with it (" VELNOR_INSTALLED_FILTER_FOLDER
    "/VelnorCatcher from this program's folder).\n"
    "  --no-filters    load no filter add-on, not even the default one\n"
    "  --events FILE   read the event script from FILE, or from standard input\n"
    "                  for - (default: standard input, unless devices are read)\n"
    "  --device PATH   read Linux input event records (struct input_event)\n"
    "                  from PATH: an input device such as /dev/input/event3, or\n"
    "                  a file or FIFO of such records; repeat for more (see\n"
    "                  docs/input-devices.md). With devices, a script is read\n"
    "                  only when --events is given. Without --grab the desktop\n"
    "                  still gets their input, whatever the filters answer.\n"
    "  --devices       read every /dev/input/event* this user may read, and say\n"
    "                  on standard error which were opened and which skipped;\n"
    "                  devices plugged in later are read too. With no keyboard\n"
    "                  or mouse there it says so and waits for one, or, when the\n"
    "                  folder cannot be watched and nothing else is to be read,\n"
    "                  ends with status 1\n"
    "  --device-folder PATH\n"
    "                  with --devices, read and watch PATH instead of /dev/input;\n"
    "                  for testing, with files or FIFOs named event* there\n"
    "  --grab          take the devices for this program alone and deliver what\n"
    "                  comes out of the filters to the desktop through one\n"
    "                  virtual input device (see docs/desktop-setup.md). The\n"
    "                  JSON lines are then off unless --json is given.\n"
    "  --json          print the JSON lines (the default without --grab)\n"
    "  --no-json       print no JSON lines (the default with --grab)\n"
    "  --readable      print the same stream for people instead: one short line\n"
    "                  per event and notice, keys and modifiers by name, the\n"
    "                  text typed, the pointer's place and buttons, and before\n"
    "                  the events that a filter's rule handled, that rule (for\n"
    "                  the hotkey add-on, the binding as velnor-settings list\n"
    "                  prints it)\n"
    "  --why           for each key press, also every rule of that key and\n"
    "                  whether its condition held (in either form of lines)\n"
    "  --uinput PATH   make the virtual device through PATH instead of\n"
    "                  /dev/uinput; for testing, PATH may be a file or FIFO,\n"
    "                  which then receives the device's event records\n"
    "  --screen WxH    the main screen's size in pixels (default: 1024x768); with\n"
    "                  --grab it is found instead, from the X11 root window when\n"
    "                  DISPLAY is set, else from the connected outputs under\n"
    "                  /sys/class/drm (1920x1080 when neither answers): the\n"
    "                  range of the places a filter moves the pointer to\n"
    "  --layout LAYOUT[:VARIANT]\n"
    "                  the keyboard layout the key map follows, as libxkbcommon\n"
    "                  names it (de, fr, us:dvorak). Default: the desktop's, from\n"
    "                  XKB_DEFAULT_LAYOUT, the X server, /etc/default/keyboard or\n"
    "                  /etc/X11/xorg.conf.d/00-keyboard.conf, else us (see\n"
    "                  docs/typing.md)\n"
    "  --unicode-entry with --grab, type a character that no key of the layout\n"
    "                  types through the input method's Unicode entry:\n"
    "                  Ctrl+Shift+U, its hex digits and a blank (IBus, GTK)\n"
    "  --synthesized-pause MS\n"
    "                  with --grab, wait MS milliseconds (0 to 1000; default 0)\n"
    "                  between the events a filter makes, for applications\n"
    "                  that miss keystrokes that come too fast\n"
    "  --help          show this help\n"
    "\n"
    "It runs until the script and every device have ended (a file or FIFO at\n"
    "its end, a device when it is unplugged; with --devices, devices never\n"
    "end, as more may be plugged in), until SIGINT or SIGTERM, or until\n"
    "the panic chord, Backspace, Escape and Enter held together, whatever the\n"
    "filters do. It destroys every filter before it exits. With --grab it\n"
    "releases every key its virtual device holds, even when a filter crashes,\n"
    "and ends with status 1 when a filter call has not returned within 3\n"
    "seconds. Only one input server of a user reads devices through filters:\n"
    "a second one ends at once with status 1, naming the first one's pid.\n";

constexpr int kUsageError = 2;

// With --grab and no --screen, when the screen cannot be found.
const BRect kUnfoundScreen(0, 0, 1919, 1079);
// The longest --synthesized-pause: more would hold every key up for long.
constexpr int32 kLongestPause = 1000;

// How long one filter call may take while the devices are taken: no key
// gets through meanwhile, the panic chord's included.
constexpr std::chrono::seconds kFilterCallBound{3};

// Whether the virtual device of a grab can stand in for device; says so on
// standard error when not.
bool CanStandIn(const DeviceSource& device) {
    if (device.CanBeStoodInFor())
        return true;
    if (device.Capabilities().PointsAbsolutely())
        std::fprintf(stderr,
                     "input_server: left %s to the desktop: it points or is touched at absolute "
                     "places (a touchpad, tablet, touchscreen or joystick), which the virtual "
                     "device could not stand in for\n",
                     device.Path().c_str());
    else
        // A PC speaker, say: nothing of it could reach the filters.
        std::fprintf(stderr,
                     "input_server: left %s to the desktop: it has no keys, buttons, motion or "
                     "switches to take\n",
                     device.Path().c_str());
    return false;
}

// Opens a device plugged in while the server runs, and takes it with grab.
// Null for one left alone: one not readable (yet: udev gives a new node
// its group a moment after the kernel makes it, and the watch tries again
// then), the virtual device's own node, or one it cannot take.
std::unique_ptr<DeviceSource> OpenPlugged(const std::string& path, const UinputDevice* uinput) {
    std::string error;
    int code = 0;
    std::unique_ptr<DeviceSource> device = DeviceSource::Open(path, &error, &code);
    if (code == EACCES || code == EPERM) {
        std::fprintf(stderr,
                     "input_server: no permission to read %s yet; it is tried again when its "
                     "permissions change\n",
                     path.c_str());
        return nullptr;
    }
    // A node removed is a change of the folder too (its link count drops):
    // a device unplugged is no device to skip.
    if (code == ENOENT)
        return nullptr;
    if (!device) {
        std::fprintf(stderr, "input_server: skipped %s: %s\n", path.c_str(), error.c_str());
        return nullptr;
    }
    if (uinput != nullptr) {
        if (UinputDevice::IsOwnName(device->Name()) || !CanStandIn(*device))
            return nullptr;
        if (!device->Grab(&error)) {
            std::fprintf(stderr, "input_server: left %s to the desktop: cannot take it: %s\n",
                         path.c_str(), error.c_str());
            return nullptr;
        }
        // The virtual device was made before it came, with what the
        // devices then had.
        DeviceCapabilities capabilities = device->Capabilities();
        if (!uinput->Declared().Covers(capabilities))
            std::fprintf(stderr,
                         "input_server: %s has what the virtual device was made without (%s); "
                         "that does not reach the desktop until the input server starts "
                         "again\n",
                         path.c_str(), uinput->Declared().Missing(capabilities).c_str());
    }
    std::fprintf(stderr, "input_server: reading the input device %s\n", path.c_str());
    return device;
}

// The VelnorCatcher built beside this program, else the one installed with
// it; empty when there is neither, with *looked naming where it looked.
std::string DefaultFilterPath(std::string* looked) {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        *looked = "this program's folder";
        return {};
    }
    std::filesystem::path folder = self.parent_path();
    const std::filesystem::path candidates[] = {
        folder / "VelnorCatcher",
        (folder / VELNOR_INSTALLED_FILTER_FOLDER / "VelnorCatcher").lexically_normal(),
    };
    for (const std::filesystem::path& candidate : candidates) {
        if (std::filesystem::exists(candidate, error))
            return candidate.string();
    }
    *looked = candidates[0].string() + " or " + candidates[1].string();
    return {};
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> filters;
    std::string eventsPath;
    std::vector<std::string> devicePaths;
    bool everyDevice = false;
    bool grab = false;
    bool noFilters = false;
    int json = -1; // -1: the default for the mode
    bool readable = false;
    bool why = false;
    std::string uinputPath = UinputDevice::kDefaultPath;
    std::string deviceFolder;
    BRect screen(0, 0, 1023, 767);
    CharacterTyping::Ways typing;
    bool screenGiven = false;
    int32 synthesizedPause = 0;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (option == "--unicode-entry") {
            typing.unicodeEntry = true;
            continue;
        }
        if (option == "--devices" || option == "--grab" || option == "--json" ||
            option == "--no-json" || option == "--readable" || option == "--no-filters" ||
            option == "--why") {
            why = why || option == "--why";
            everyDevice = everyDevice || option == "--devices";
            grab = grab || option == "--grab";
            noFilters = noFilters || option == "--no-filters";
            if (option == "--json" || option == "--no-json")
                json = option == "--json";
            readable = readable || option == "--readable";
            continue;
        }
        if (option.empty() || option[0] != '-') {
            std::fprintf(stderr,
                         "input_server: unexpected argument \"%s\": it takes options only, and "
                         "reads the event script from standard input or --events FILE; see "
                         "--help\n",
                         BPrivate::PrintableText(option).c_str());
            return kUsageError;
        }
        if (option != "--filter" && option != "--events" && option != "--device" &&
            option != "--uinput" && option != "--screen" && option != "--device-folder" &&
            option != "--layout" && option != "--synthesized-pause") {
            std::fprintf(stderr, "input_server: unknown option \"%s\"; see --help\n",
                         BPrivate::PrintableText(option).c_str());
            return kUsageError;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "input_server: %s needs a value; see --help\n", option.c_str());
            return kUsageError;
        }
        std::string value = argv[++i];
        if (option == "--filter") {
            filters.push_back(value);
        } else if (option == "--events") {
            eventsPath = value;
        } else if (option == "--device") {
            devicePaths.push_back(value);
        } else if (option == "--uinput") {
            uinputPath = value;
        } else if (option == "--device-folder") {
            deviceFolder = value;
        } else if (option == "--layout") {
            KeyboardLayoutNames names;
            std::string error;
            if (!ParseLayoutArgument(value, &names)) {
                std::fprintf(stderr,
                             "input_server: --layout takes LAYOUT or LAYOUT:VARIANT, e.g. de or "
                             "us:dvorak, not \"%s\"\n",
                             BPrivate::PrintableText(value).c_str());
                return kUsageError;
            }
            if (!SetKeyboardLayout(names, &error)) {
                std::fprintf(stderr, "input_server: --layout %s: %s\n", value.c_str(),
                             error.c_str());
                return kUsageError;
            }
        } else if (option == "--synthesized-pause") {
            auto [end, status] =
                std::from_chars(value.data(), value.data() + value.size(), synthesizedPause);
            if (status != std::errc() || end != value.data() + value.size() ||
                synthesizedPause < 0 || synthesizedPause > kLongestPause) {
                std::fprintf(stderr,
                             "input_server: --synthesized-pause takes milliseconds, 0 to %d, "
                             "not \"%s\"\n",
                             kLongestPause, BPrivate::PrintableText(value).c_str());
                return kUsageError;
            }
        } else if (!ParseScreenSize(value, &screen)) {
            std::fprintf(stderr,
                         "input_server: --screen takes WIDTHxHEIGHT, e.g. 1024x768, "
                         "not \"%s\"\n",
                         BPrivate::PrintableText(value).c_str());
            return kUsageError;
        } else {
            screenGiven = true;
        }
    }

    if (readable && json != -1) {
        std::fprintf(stderr, "input_server: --readable is a form of the lines, not to be given "
                             "with --json or --no-json; see --help\n");
        return kUsageError;
    }
    if (noFilters && !filters.empty()) {
        std::fprintf(stderr, "input_server: --no-filters and --filter do not go together\n");
        return kUsageError;
    }
    if (!deviceFolder.empty() && !everyDevice) {
        std::fprintf(stderr, "input_server: --device-folder goes with --devices; see --help\n");
        return kUsageError;
    }
    if (deviceFolder.empty())
        deviceFolder = DeviceSource::kDeviceFolder;

    // Only servers that read devices through filters fight: over the
    // devices, and over the command port, whose clients would reach one
    // or the other. One fed a script alone runs beside them (its command
    // port comes later, so clients still reach the first). Taken before
    // any device is opened, so that the one kept out takes nothing.
    bool readsDevices = !devicePaths.empty() || everyDevice;
    std::unique_ptr<ServerLock> lock;
    pid_t holder = 0;
    if (readsDevices && !noFilters &&
        ServerLock::Take(&lock, &holder) == ServerLock::Result::Held) {
        std::string who = holder > 0 ? " (pid " + std::to_string(holder) + ")" : "";
        std::fprintf(stderr,
                     "input_server: another input server reads the devices through filters "
                     "already%s; two would fight over the devices and the command port: stop "
                     "it first, or run this one with --no-filters\n",
                     who.c_str());
        return 1;
    }

    // What the desktop is typed with, for the journal of a unit that types
    // wrong.
    if (grab) {
        const KeyboardLayoutNames layout = CurrentKeyboardLayout();
        const std::string source = layout.serverKeymap ? "" : " (from " + layout.source + ")";
        std::fprintf(stderr,
                     "input_server: typing with the keyboard layout %s%s; --layout gives "
                     "another\n",
                     layout.Describe().c_str(), source.c_str());
    }

    // Found before any device is opened, so that taking the devices follows
    // their opening closely: until then the desktop gets their keys too.
    std::unique_ptr<X11Display> display = grab ? X11Display::Open() : nullptr;
    if (grab && !screenGiven) {
        std::string source;
        std::optional<BRect> found = FindScreen(display.get(), &source);
        screen = found.value_or(kUnfoundScreen);
        int width = static_cast<int>(screen.Width()) + 1;
        int height = static_cast<int>(screen.Height()) + 1;
        if (found)
            std::fprintf(stderr,
                         "input_server: the screen is %dx%d, as %s says (--screen WxH "
                         "gives another)\n",
                         width, height, source.c_str());
        else
            std::fprintf(stderr,
                         "input_server: found the screen's size neither from the X11 root "
                         "window nor from a connected output under /sys/class/drm; taking "
                         "%dx%d (--screen WxH gives the real one)\n",
                         width, height);
    }
    std::vector<std::unique_ptr<DeviceSource>> devices;
    for (const std::string& path : devicePaths) {
        std::string error;
        int code = 0;
        std::unique_ptr<DeviceSource> device = DeviceSource::Open(path, &error, &code);
        if (!device) {
            if (code == EACCES || code == EPERM)
                error = std::string("no permission to read it; ") + DeviceSource::kPermissionHint;
            std::fprintf(stderr, "input_server: cannot read the input device %s: %s\n",
                         path.c_str(), error.c_str());
            return 1;
        }
        devices.push_back(std::move(device));
    }
    // Watched before it is listed, so that no device plugged in meanwhile
    // is missed.
    std::unique_ptr<DeviceFolderWatch> watch;
    if (everyDevice) {
        int error = 0;
        watch = DeviceFolderWatch::Create(deviceFolder, &error);
        // A machine without input devices may have no folder for them.
        if (!watch && error != ENOENT)
            std::fprintf(stderr, "input_server: cannot watch %s for devices plugged in later: %s\n",
                         deviceFolder.c_str(), std::strerror(error));
        for (auto& device : DeviceSource::OpenEveryDevice(deviceFolder)) {
            if (grab && !CanStandIn(*device))
                continue;
            devices.push_back(std::move(device));
        }
        if (std::none_of(devices.begin(), devices.end(),
                         [](const auto& device) { return device->IsKeyboardOrMouse(); })) {
            // Without a watch nothing more can come: running on with
            // nothing to read would only look like success.
            bool nothingToRead = !watch && devices.empty() && eventsPath.empty();
            const char* next = watch ? "; waiting for one to be plugged in"
                               : nothingToRead
                                   ? ", and none plugged in later can be seen, since the folder "
                                     "cannot be watched: nothing to read"
                                   : ", and none plugged in later can be seen, since the folder "
                                     "cannot be watched";
            std::fprintf(stderr,
                         "input_server: found no keyboard or mouse in %s that this user may "
                         "read%s (reading them takes the input group, see "
                         "docs/desktop-setup.md; or name one with --device PATH)\n",
                         deviceFolder.c_str(), next);
            if (nothingToRead)
                return 1;
        }
    }

    // Devices replace the script unless one is asked for as well.
    int scriptFd = readsDevices && eventsPath.empty() ? -1 : STDIN_FILENO;
    if (!eventsPath.empty() && eventsPath != "-") {
        scriptFd = open(eventsPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (scriptFd < 0) {
            std::fprintf(stderr, "input_server: cannot open the event script %s: %s\n",
                         eventsPath.c_str(), std::strerror(errno));
            return 1;
        }
    }

    // Filters, and the programs they start, print on standard output: the
    // event lines get a descriptor of their own, and standard output
    // becomes standard error, so that nothing printed lands inside a line.
    int linesFd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (linesFd < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr,
                     "input_server: cannot set up the event stream on standard output: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // Installed before the virtual device's handler, so that on a crash the
    // keys are released first and the report follows.
    FilterChain::ReportCrashes();

    // The virtual device comes first: without it, taking the devices would
    // leave the desktop with no keyboard.
    std::unique_ptr<UinputDevice> uinput;
    std::unique_ptr<VirtualDevice> virtualDevice;
    if (grab) {
        DeviceCapabilities taken;
        for (const auto& device : devices)
            taken.Add(device->Capabilities());
        std::string error;
        uinput = UinputDevice::Create(uinputPath, screen, taken, &error);
        if (!uinput) {
            std::fprintf(stderr, "input_server: cannot make the virtual input device: %s\n",
                         error.c_str());
            return 1;
        }
        virtualDevice = std::make_unique<VirtualDevice>(*uinput, screen, typing);
        virtualDevice->SetSynthesizedPause(synthesizedPause);
        for (const auto& device : devices) {
            if (!device->Grab(&error)) {
                std::fprintf(stderr, "input_server: cannot take the input device %s: %s\n",
                             device->Path().c_str(), error.c_str());
                return 1;
            }
        }
    }

    std::unique_ptr<OutputLines> output;
    std::vector<EventSink*> sinks;
    if (readable || json == 1 || (json == -1 && !grab)) {
        output = std::make_unique<OutputLines>(linesFd, readable ? OutputLines::Form::Readable
                                                                 : OutputLines::Form::Json);
        sinks.push_back(output.get());
    } else {
        close(linesFd);
    }
    if (virtualDevice)
        sinks.push_back(virtualDevice.get());
    // A filter stuck in a call cannot be helped out of it: the keys go up
    // and the process ends, which gives the devices back to the desktop.
    std::unique_ptr<FilterWatchdog> watchdog;
    // Starting needs a descriptor or a thread more; with none left, say so.
    std::unique_ptr<InputServer> server;
    try {
        if (virtualDevice) {
            watchdog = std::make_unique<FilterWatchdog>(
                kFilterCallBound, [&virtualDevice, &output](const std::string& filter) {
                    virtualDevice->WriteReleases();
                    // The stuck thread holds no line back from the output.
                    if (output)
                        output->Flush();
                    std::fprintf(stderr,
                                 "input_server: the filter %s has not returned for %lld seconds "
                                 "and holds up every key; ending, which releases the keys and "
                                 "gives the devices back\n",
                                 filter.c_str(), static_cast<long long>(kFilterCallBound.count()));
                    _exit(1);
                });
        }
        server = std::make_unique<InputServer>(screen, sinks);
    } catch (const std::system_error& failure) {
        std::fprintf(stderr, "input_server: cannot start: %s\n", failure.what());
        return 1;
    }
    server->WatchFilters(watchdog.get());
    bool useDefault = filters.empty() && !noFilters;
    if (useDefault) {
        std::string looked;
        std::string path = DefaultFilterPath(&looked);
        if (!path.empty()) {
            filters.push_back(path);
        } else {
            std::fprintf(stderr,
                         "input_server: there is no VelnorCatcher add-on at %s yet (build it, "
                         "or name one with --filter); running without filters\n",
                         looked.c_str());
        }
    }
    server->SetExplanations((readable ? B_EXPLAIN_HANDLED : 0) |
                            (why ? B_EXPLAIN_HANDLED | B_EXPLAIN_CONSIDERED : 0));
    for (const std::string& path : filters) {
        std::string error;
        status_t status = server->LoadFilter(path, &error);
        if (status == B_NO_INIT) {
            std::fprintf(stderr, "input_server: %s\n", error.c_str());
        } else if (status != B_OK) {
            std::fprintf(stderr, "input_server: cannot load the filter add-on %s\n", error.c_str());
            return 1;
        }
    }
    // Without the runtime folder the filters' ports reach no other program
    // (dovelnor, for one), which the platform's own line does not say. The
    // keys go on working, so the run does not fail for it: a service
    // manager restarting the server would not mend the folder.
    const bool unreachable = !filters.empty() && BPrivate::GetRuntimeDirectory(nullptr) != B_OK;
    if (unreachable)
        std::fprintf(stderr, "input_server: no other program can reach the filters (dovelnor "
                             "cannot reach the hotkey add-on), since the runtime folder is "
                             "refused; the hotkeys still work\n");
    for (auto& device : devices)
        server->AddDevice(std::move(device));
    // The desktop's pointer is in the root window's pixels: followed when
    // they are the screen's.
    if (display && display->RootFrame() == screen) {
        auto desktopPointer = [&display] { return display->Pointer(); };
        server->FollowDesktopPointer(desktopPointer);
        if (virtualDevice)
            virtualDevice->FollowDesktopPointer(desktopPointer);
    }
    if (watch)
        server->WatchDevices(std::move(watch), [&uinput](const std::string& path) {
            return OpenPlugged(path, uinput.get());
        });
    int status = server->Run(scriptFd);
    if (virtualDevice) {
        virtualDevice->ReleaseAll();
        if (virtualDevice->Failed()) {
            std::fprintf(stderr,
                         "input_server: writing to the virtual input device failed: %s; "
                         "the devices are given back\n",
                         std::strerror(virtualDevice->FailureError()));
            status = 1;
        }
    }
    if (scriptFd >= 0 && scriptFd != STDIN_FILENO)
        close(scriptFd);
    if (unreachable)
        std::fprintf(stderr, "input_server: ran without a port other programs could reach, since "
                             "the runtime folder was refused\n");
    return status;
}
