// The input server's run: it reads the event script and the input devices,
// keeps the keyboard and pointer state, passes every event it builds through
// the filter chain, and carries out set_mouse_position requests on its own
// thread.
#pragma once

#include "DeviceFolderWatch.h"
#include "DeviceSource.h"
#include "EventClock.h"
#include "EventScript.h"
#include "EventSink.h"
#include "FilterChain.h"
#include "KeyboardState.h"
#include "PointerRequestLink.h"
#include "PointerState.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

class InputServer {
public:
    // Registers the platform link for screen and the pointer; every sink
    // receives every delivered event, in the order given.
    InputServer(BRect screen, std::vector<EventSink*> sinks);
    // Destroys the filters (if Run has not), then removes the link.
    ~InputServer();

    // What the filters are asked to tell (filter_explanations); before they
    // are loaded.
    void SetExplanations(uint32 explanations) { fLink.SetExplanations(explanations); }
    // Loads a filter add-on as the last of the chain (see FilterChain::Load).
    status_t LoadFilter(const std::string& path, std::string* error);
    // Tells watchdog of every filter call from now on; it must outlive Run.
    void WatchFilters(FilterWatchdog* watchdog) { fChain.Watch(watchdog); }

    // Adds an input device read together with the script; it is read until
    // it ends, and then the keys and buttons it left down are released.
    void AddDevice(std::unique_ptr<DeviceSource> device);

    // Where the desktop has its pointer, when it can say (none when not).
    using DesktopPointer = std::function<std::optional<BPoint>()>;
    // Asks where before Run reads any input, and before each key press:
    // when the desktop's pointer is not where the input server's is (the
    // desktop accelerated the motion, another device or program moved it),
    // the filters get a pointer-moved event there first, so that a click
    // or a relative move of theirs starts from the right place.
    void FollowDesktopPointer(DesktopPointer where) { fDesktopPointer = std::move(where); }

    // Opens a device plugged in while the server runs; null leaves it alone.
    using DeviceOpener = std::function<std::unique_ptr<DeviceSource>(const std::string& path)>;
    // Watches for devices plugged in: each node that appears, or whose
    // permissions change, and is not read yet is opened with open and read
    // like the others. Run then goes on when every device has ended, until
    // it is stopped.
    void WatchDevices(std::unique_ptr<DeviceFolderWatch> watch, DeviceOpener open);

    // Waits (a second at most) until the loopers the filters started have
    // handled what they queued as they started, then runs the script read
    // from scriptFd (none when -1) and the devices until every one has ended, until SIGINT or
    // SIGTERM, until a sink fails, or until the panic chord (Backspace, Escape and Enter held
    // together) is pressed, then destroys every filter. Bad lines are
    // reported on standard error and skipped. Answers the program's exit
    // status.
    int Run(int scriptFd);

    InputServer(const InputServer&) = delete;
    InputServer& operator=(const InputServer&) = delete;

private:
    void RunLine(std::string_view line, int64 number);
    bool Perform(const ScriptAction& action, std::string* error);
    bool Type(const std::string& text, std::string* error);
    bool FindScriptKey(const std::string& name, uint8* key, std::string* error) const;
    void PressKey(uint8 key);
    void ReleaseKey(uint8 key);
    void MovePointer(BPoint where);
    void PressButton(int32 button);
    void ReleaseButton(int32 button);
    void Apply(const DeviceInput& input);
    // Waits up to timeout milliseconds (-1: no limit) for the script (when
    // scriptFd is not -1), the devices or a wake-up, and handles what the
    // devices bring; an ended device is removed. *scriptReady tells whether
    // the script can be read; false when the wait itself failed.
    bool Wait(int scriptFd, int timeout, bool* scriptReady);
    void OpenPluggedDevices();
    // Makes a device read from now on pass what the sinks take, and lights
    // its LEDs as the desktop has set them.
    void TakeOn(DeviceSource& device);
    // Sets the LEDs the desktop set on sink on every device.
    void FollowLeds(EventSink& sink);
    // Passes event through the filters. What comes out is given to the
    // sinks at once when it is at most a slice; a longer output gives its
    // first slice (or, behind other held output, nothing) and is held.
    void Dispatch(std::unique_ptr<BMessage> event);
    // Gives the sinks the next slice of held output.
    void DeliverHeldSlice();
    // Gives the sinks the events in fPassOutput and ends their pass.
    void DeliverPassOutput();
    // Gives the sinks all held output, unless a stop is asked for.
    void DeliverAllHeld();
    void Deliver(const BMessage& event, bool synthesized);
    // Has the sinks write what they gathered, before a wait or at the end.
    void FlushSinks();
    bool PanicChordHeld() const;
    void ServePointerRequests();
    void CatchUpWithDesktopPointer();
    // Waits duration microseconds while serving pointer requests; false
    // when a stop was asked for.
    bool Pause(bigtime_t duration);
    void DrainWakeUps();
    bool Stopping() const;

    std::vector<EventSink*> fSinks;
    int fWakeFd;
    PointerRequestLink fLink;
    FilterChain fChain;
    KeyboardState fKeyboard;
    PointerState fPointer;
    EventClock fClock;
    std::vector<std::unique_ptr<DeviceSource>> fDevices;
    std::unique_ptr<DeviceFolderWatch> fWatch;
    DeviceOpener fOpenPlugged;
    DesktopPointer fDesktopPointer;
    std::optional<BPoint> fDeliveredWhere; // of the last pointer event delivered
    bool fDeviceFailed = false;
    std::map<uint16, int32> fLeds; // as the desktop last set them
    // Loopers started after this, by the filters, are waited for in Run.
    const int64 fLooperMark;
    bool fPanicked = false;

    // An event out of the filter chain, not yet given to the sinks.
    struct Output {
        std::unique_ptr<BMessage> event;
        bool synthesized;
    };
    // The output of the pass under way, or the slice of held output being
    // given (kept for its storage).
    std::vector<Output> fPassOutput;
    // What a wait polls and what a device gave, kept for their storage: a
    // key read costs no allocation of them.
    std::vector<pollfd> fPollFds;
    std::vector<DeviceInput> fInputs;
    // Output of earlier passes too long to give at once, in order: a slice
    // of it goes between two looks at the devices, so that a long typing
    // command holds up the next key pressed by no more than one slice.
    std::deque<Output> fHeld;
};
