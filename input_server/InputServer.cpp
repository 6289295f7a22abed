#include "InputServer.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <LooperStarts.h>
#include <PrintableText.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// A script's button, a mask of one button, as the script numbers it.
std::string ButtonNumber(int32 mask) {
    return std::to_string(mask == B_TERTIARY_MOUSE_BUTTON ? 3 : mask);
}

// Set by the signal handler, which may run on any thread; the wake-up makes
// the loop look at it.
volatile sig_atomic_t sStopSignal = 0;
int sSignalWakeFd = -1;

void OnStopSignal(int signal) {
    sStopSignal = signal;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(sSignalWakeFd, &one, sizeof one);
}

// A closed standard output must end the run in order, not kill the
// process; a handler (unlike SIG_IGN) is not inherited by started programs.
void OnBrokenPipe(int) {}

// What the handlers replaced, put back once the server is gone: a stop
// signal then must not write to a wake-up descriptor whose number another
// file may have taken.
struct sigaction sPreviousInt;
struct sigaction sPreviousTerm;
struct sigaction sPreviousPipe;

void InstallSignalHandlers(int wakeFd) {
    sSignalWakeFd = wakeFd;
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnStopSignal;
    sigaction(SIGINT, &action, &sPreviousInt);
    sigaction(SIGTERM, &action, &sPreviousTerm);
    action.sa_handler = OnBrokenPipe;
    sigaction(SIGPIPE, &action, &sPreviousPipe);
}

void RestoreSignalHandlers() {
    sigaction(SIGINT, &sPreviousInt, nullptr);
    sigaction(SIGTERM, &sPreviousTerm, nullptr);
    sigaction(SIGPIPE, &sPreviousPipe, nullptr);
    sSignalWakeFd = -1;
}

constexpr bigtime_t kFilterStartWait = 1000000;
// A hung executor must not keep a finished script's server alive for long.
constexpr bigtime_t kFilterEndWait = 5000000;

// The most events of a filter pass given to the sinks before the devices
// are looked at again (see docs/reliability.md for what it costs).
constexpr size_t kOutputSlice = 256;
// The most pointer requests carried out in one go: a filter that asks for
// a move on every move (a queue of commands drained a part at a time) must
// not keep the devices unread.
constexpr int32 kPointerRequestsAtOnce = 64;

// A script line longer than this is refused rather than buffered without end.
constexpr size_t kMaxLineLength = 1 << 20;

int CreateWakeFd() {
    int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

// Held together, these end the input server before their events reach the
// filters, so a filter that swallows every key can never lock the user out
// of the keyboard.
constexpr uint8 kPanicChord[] = {0x1e, 0x01, 0x47}; // Backspace, Escape, Enter

// The bytes of the UTF-8 character that starts text.
size_t CharacterLength(std::string_view text) {
    uint8 lead = static_cast<uint8>(text[0]);
    size_t length = lead < 0xc0 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    return std::min(length, text.size());
}

} // namespace

InputServer::InputServer(BRect screen, std::vector<EventSink*> sinks)
    : fSinks(std::move(sinks)), fWakeFd(CreateWakeFd()), fLink(screen, fWakeFd), fPointer(screen),
      fLooperMark(BPrivate::LooperStartMark()) {
    // Before any filter is loaded, so that a stop while an add-on starts
    // still destroys it in order.
    InstallSignalHandlers(fWakeFd);
    BPrivate::SetInputServerLink(&fLink);
}

InputServer::~InputServer() {
    fChain.Unload();
    BPrivate::SetInputServerLink(nullptr);
    RestoreSignalHandlers();
    close(fWakeFd);
}

status_t InputServer::LoadFilter(const std::string& path, std::string* error) {
    return fChain.Load(path, error);
}

bool InputServer::Stopping() const {
    return sStopSignal != 0 || fPanicked ||
           std::any_of(fSinks.begin(), fSinks.end(),
                       [](const EventSink* sink) { return sink->Failed(); });
}

void InputServer::DrainWakeUps() {
    uint64_t count;
    while (read(fWakeFd, &count, sizeof count) > 0) {
    }
}

void InputServer::AddDevice(std::unique_ptr<DeviceSource> device) {
    TakeOn(*device);
    fDevices.push_back(std::move(device));
}

// A keyboard plugged in later lights what the desktop has set already.
void InputServer::TakeOn(DeviceSource& device) {
    device.SetPassing(std::any_of(fSinks.begin(), fSinks.end(),
                                  [](const EventSink* sink) { return sink->TakesRecords(); }));
    for (const auto& [code, value] : fLeds)
        device.SetLed(code, value);
}

void InputServer::FollowLeds(EventSink& sink) {
    std::vector<input_event> leds;
    sink.ReadFeedback(&leds);
    for (const input_event& led : leds) {
        fLeds[led.code] = led.value;
        for (const auto& device : fDevices)
            device->SetLed(led.code, led.value);
    }
}

void InputServer::WatchDevices(std::unique_ptr<DeviceFolderWatch> watch, DeviceOpener open) {
    fWatch = std::move(watch);
    fOpenPlugged = std::move(open);
}

int InputServer::Run(int scriptFd) {
    // The filters' loopers queued their first work as they started (the
    // hotkey map reads its settings there): keys read before it is done
    // would meet no bindings. A looper that is stuck holds input up no more
    // than a second.
    if (!BPrivate::WaitForLoopersStartedSince(fLooperMark, system_time() + kFilterStartWait))
        std::fprintf(stderr, "input_server: the filters have not finished starting within a "
                             "second; reading input anyway\n");
    // A script alone drives the run: its clock is the events' clock.
    if (scriptFd >= 0 && fDevices.empty() && !fWatch)
        fClock.FollowScript();
    CatchUpWithDesktopPointer();
    std::string buffer;
    // Lines run are cut from the buffer's start only when it takes more.
    size_t consumed = 0;
    int64 lineNumber = 0;
    bool scriptOpen = scriptFd >= 0;
    bool atEnd = false;
    bool skippingLongLine = false;
    int status = 0;
    while (true) {
        ServePointerRequests();
        if (Stopping())
            break;
        if (scriptOpen) {
            size_t newline = buffer.find('\n', consumed);
            if (newline != std::string::npos) {
                std::string_view line(buffer.data() + consumed, newline - consumed);
                consumed = newline + 1;
                ++lineNumber;
                // A script's lines keep their order with all output; only
                // the devices' keys go between slices of it.
                DeliverAllHeld();
                if (skippingLongLine)
                    skippingLongLine = false;
                else
                    RunLine(line, lineNumber);
                continue;
            }
            buffer.erase(0, consumed);
            consumed = 0;
            if (atEnd) {
                DeliverAllHeld();
                if (!buffer.empty() && !skippingLongLine)
                    RunLine(buffer, ++lineNumber);
                scriptOpen = false;
                continue;
            }
            if (buffer.size() > kMaxLineLength && !skippingLongLine) {
                std::fprintf(stderr, "input_server: line %lld: longer than %zu bytes; skipped\n",
                             static_cast<long long>(lineNumber) + 1, kMaxLineLength);
                skippingLongLine = true;
            }
            if (skippingLongLine)
                buffer.clear();
        }
        if (!scriptOpen && fDevices.empty() && !fWatch)
            break;

        bool scriptReady = false;
        const bigtime_t waitStart = system_time();
        if (!Wait(scriptOpen ? scriptFd : -1, fHeld.empty() ? -1 : 0, &scriptReady)) {
            status = 1;
            break;
        }
        fClock.Advance(system_time() - waitStart);
        DeliverHeldSlice();
        if (scriptReady) {
            char chunk[4096];
            ssize_t count = read(scriptFd, chunk, sizeof chunk);
            if (count > 0) {
                buffer.append(chunk, static_cast<size_t>(count));
            } else if (count == 0) {
                atEnd = true;
            } else if (errno != EINTR && errno != EAGAIN) {
                std::fprintf(stderr, "input_server: reading the event script: %s\n",
                             std::strerror(errno));
                atEnd = true;
                status = 1;
            }
        }
    }
    DeliverAllHeld();
    FlushSinks();
    // What the last keys asked of the filters' loopers (a launch on the
    // executor, say) is still queued when the input ends; unloading now
    // would drop it. A signal ends at once.
    if (!Stopping() &&
        !BPrivate::WaitForLoopersStartedSince(fLooperMark, system_time() + kFilterEndWait))
        std::fprintf(stderr,
                     "input_server: the filters have not finished their work within %d "
                     "seconds of the end of input; ending anyway\n",
                     static_cast<int>(kFilterEndWait / 1000000));
    fChain.Unload();
    return fDeviceFailed ? 1 : status;
}

// Nothing delivered waits with the server.
void InputServer::FlushSinks() {
    for (EventSink* sink : fSinks)
        sink->Flush();
}

bool InputServer::Wait(int scriptFd, int timeout, bool* scriptReady) {
    *scriptReady = false;
    FlushSinks();
    constexpr size_t kFirstDevice = 3;
    std::vector<pollfd>& fds = fPollFds;
    fds.assign(
        {{fWakeFd, POLLIN, 0}, {scriptFd, POLLIN, 0}, {fWatch ? fWatch->Fd() : -1, POLLIN, 0}});
    for (const auto& device : fDevices)
        fds.push_back({device->Fd(), POLLIN, 0});
    size_t firstSink = fds.size();
    for (const EventSink* sink : fSinks)
        fds.push_back({sink->FeedbackFd(), POLLIN, 0});
    if (poll(fds.data(), fds.size(), timeout) < 0) {
        if (errno == EINTR)
            return true;
        std::fprintf(stderr, "input_server: poll: %s\n", std::strerror(errno));
        return false;
    }
    if (fds[0].revents != 0)
        DrainWakeUps();
    *scriptReady = fds[1].revents != 0;
    for (size_t i = 0; i < fSinks.size(); ++i)
        if (fds[firstSink + i].revents != 0)
            FollowLeds(*fSinks[i]);

    std::vector<DeviceInput>& inputs = fInputs;
    // Backwards, so that removing an ended device leaves the indexes of
    // the ones still to look at alone.
    for (size_t i = fDevices.size(); i-- > 0;) {
        if (fds[i + kFirstDevice].revents == 0)
            continue;
        inputs.clear();
        DeviceSource::Status status = fDevices[i]->Read(&inputs);
        for (const DeviceInput& input : inputs) {
            if (Stopping())
                break;
            Apply(input);
        }
        if (status != DeviceSource::Status::Open) {
            // An unplugged keyboard sends no releases; nothing it held may
            // stay down.
            for (const DeviceInput& release : fDevices[i]->Releases())
                Apply(release);
            fDevices.erase(fDevices.begin() + static_cast<ptrdiff_t>(i));
        }
        if (status == DeviceSource::Status::Failed)
            fDeviceFailed = true;
    }
    if (fds[2].revents != 0 && !Stopping())
        OpenPluggedDevices();
    return true;
}

// A node already read changes too (the desktop's session gives its users
// access to every device): it is not opened twice.
void InputServer::OpenPluggedDevices() {
    for (const std::string& path : fWatch->Changed()) {
        if (std::any_of(fDevices.begin(), fDevices.end(),
                        [&path](const auto& device) { return device->Path() == path; }))
            continue;
        if (std::unique_ptr<DeviceSource> device = fOpenPlugged(path))
            AddDevice(std::move(device));
    }
}

// A device's change that the state already shows (a key that is already
// down, because the script or another device pressed it) is left out, so
// that every event still describes a real change.
void InputServer::Apply(const DeviceInput& input) {
    using Kind = DeviceInput::Kind;
    switch (input.kind) {
    case Kind::KeyDown:
        if (!fKeyboard.IsDown(input.key))
            PressKey(input.key);
        break;
    case Kind::KeyUp:
        if (fKeyboard.IsDown(input.key))
            ReleaseKey(input.key);
        break;
    case Kind::KeyRepeat:
        if (fKeyboard.IsDown(input.key) && fKeyboard.ModifierBitsOf(input.key) == 0) {
            Dispatch(fKeyboard.Repeat(input.key, input.repeat, fClock));
            ServePointerRequests();
        }
        break;
    case Kind::ButtonDown:
        if ((fPointer.Buttons() & input.buttons) == 0)
            PressButton(input.buttons);
        break;
    case Kind::ButtonUp:
        if ((fPointer.Buttons() & input.buttons) != 0)
            ReleaseButton(input.buttons);
        break;
    case Kind::MoveBy: {
        // The desktop gets the motion itself, with its own acceleration;
        // the place is what the filters see.
        auto moved = fPointer.MoveTo(
            fPointer.Where() + BPoint(static_cast<float>(input.x), static_cast<float>(input.y)),
            fClock.Next(), fKeyboard.Modifiers());
        for (EventSink* sink : fSinks)
            sink->PointerMovedBy(input.x, input.y, fPointer.Where());
        Dispatch(std::move(moved));
        ServePointerRequests();
        break;
    }
    case Kind::Records:
        for (EventSink* sink : fSinks)
            sink->Records(input.records);
        break;
    }
}

void InputServer::RunLine(std::string_view line, int64 number) {
    std::optional<ScriptAction> action;
    std::string error;
    if (ParseScriptLine(line, &action, &error) && (!action || Perform(*action, &error)))
        return;
    std::fprintf(stderr, "input_server: line %lld: %s\n", static_cast<long long>(number),
                 error.c_str());
}

bool InputServer::FindScriptKey(const std::string& name, uint8* key, std::string* error) const {
    int32 code = fKeyboard.FindKey(name);
    if (code < 0) {
        *error = "unknown key \"" + BPrivate::PrintableStart(name) + "\"";
        return false;
    }
    *key = static_cast<uint8>(code);
    return true;
}

bool InputServer::Perform(const ScriptAction& action, std::string* error) {
    using Kind = ScriptAction::Kind;
    uint8 key = 0;
    switch (action.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
    case Kind::KeyTap:
    case Kind::KeyRepeat:
        if (!FindScriptKey(action.key, &key, error))
            return false;
        break;
    default:
        break;
    }

    switch (action.kind) {
    case Kind::KeyDown:
    case Kind::KeyTap:
        if (fKeyboard.IsDown(key)) {
            *error = "key \"" + action.key + "\" is already down (\"repeat\" repeats it)";
            return false;
        }
        PressKey(key);
        if (action.kind == Kind::KeyTap)
            ReleaseKey(key);
        return true;
    case Kind::KeyUp:
        if (!fKeyboard.IsDown(key)) {
            *error = "key \"" + action.key + "\" is not down";
            return false;
        }
        ReleaseKey(key);
        return true;
    case Kind::KeyRepeat:
        // Lock keys repeat as a keyboard repeats them, modifier keys do not.
        if (fKeyboard.ModifierBitsOf(key) != 0) {
            *error = "\"" + action.key + "\" is a modifier key, and modifier keys do not repeat";
            return false;
        }
        if (!fKeyboard.IsDown(key)) {
            *error = "key \"" + action.key +
                     "\" is not down: only a held key repeats (press it "
                     "with \"down " +
                     action.key + "\" first)";
            return false;
        }
        for (int32 repeat = 1; repeat <= action.count && !Stopping(); ++repeat) {
            Dispatch(fKeyboard.Repeat(key, repeat, fClock));
            ServePointerRequests();
        }
        return true;
    case Kind::Type:
        return Type(action.text, error);
    case Kind::MoveTo:
        MovePointer(BPoint(static_cast<float>(action.x), static_cast<float>(action.y)));
        return true;
    case Kind::MoveBy:
        MovePointer(fPointer.Where() +
                    BPoint(static_cast<float>(action.x), static_cast<float>(action.y)));
        return true;
    case Kind::ButtonDown:
    case Kind::Click:
        if ((fPointer.Buttons() & action.buttons) != 0) {
            *error = "button " + ButtonNumber(action.buttons) + " is already down";
            return false;
        }
        PressButton(action.buttons);
        if (action.kind == Kind::Click)
            ReleaseButton(action.buttons);
        return true;
    case Kind::ButtonUp:
        if ((fPointer.Buttons() & action.buttons) == 0) {
            *error = "button " + ButtonNumber(action.buttons) + " is not down";
            return false;
        }
        ReleaseButton(action.buttons);
        return true;
    case Kind::RawEvent:
        Dispatch(std::make_unique<BMessage>(action.event));
        ServePointerRequests();
        return true;
    case Kind::Sleep:
        Pause(action.milliseconds * 1000);
        return true;
    }
    return true;
}

// Every character is found on the keyboard before anything is typed, so a
// text with one character that no key types types nothing. Shift goes down
// before a run of shifted characters and up after it.
bool InputServer::Type(const std::string& text, std::string* error) {
    struct Stroke {
        uint8 key;
        bool shifted;
    };
    std::vector<Stroke> strokes;
    for (std::string_view rest = text; !rest.empty();) {
        std::string_view character = rest.substr(0, CharacterLength(rest));
        rest.remove_prefix(character.size());
        Stroke stroke{};
        if (!fKeyboard.FindKeyForCharacter(character, &stroke.key, &stroke.shifted)) {
            *error = "no key of the keyboard types \"" + BPrivate::PrintableText(character) +
                     "\", so nothing of this line is typed";
            return false;
        }
        if (fKeyboard.IsDown(stroke.key)) {
            *error = "the key that types \"" + BPrivate::PrintableText(character) +
                     "\" is held down, so nothing of this line is typed (release it first)";
            return false;
        }
        strokes.push_back(stroke);
    }
    uint8 shiftKey = fKeyboard.LeftShiftKey();
    bool shiftPressed = false;
    for (const Stroke& stroke : strokes) {
        if (Stopping())
            break;
        if (stroke.shifted != shiftPressed) {
            if (stroke.shifted)
                PressKey(shiftKey);
            else
                ReleaseKey(shiftKey);
            shiftPressed = stroke.shifted;
        }
        PressKey(stroke.key);
        ReleaseKey(stroke.key);
    }
    if (shiftPressed)
        ReleaseKey(shiftKey);
    return true;
}

// One key press or release is one step: its events (for a modifier key, the
// key event and the modifiers-changed event) go through the filters, and
// then any pointer request made meanwhile is carried out.
void InputServer::PressKey(uint8 key) {
    CatchUpWithDesktopPointer();
    KeyboardState::Events events = fKeyboard.Press(key, fClock);
    if (PanicChordHeld()) {
        std::fprintf(stderr, "input_server: the panic chord (Backspace, Escape and Enter held "
                             "together) was pressed; ending at once\n");
        fPanicked = true;
        return;
    }
    for (auto& event : events)
        Dispatch(std::move(event));
    ServePointerRequests();
}

void InputServer::ReleaseKey(uint8 key) {
    for (auto& event : fKeyboard.Release(key, fClock))
        Dispatch(std::move(event));
    ServePointerRequests();
}

void InputServer::MovePointer(BPoint where) {
    Dispatch(fPointer.MoveTo(where, fClock.Next(), fKeyboard.Modifiers()));
    ServePointerRequests();
}

void InputServer::PressButton(int32 button) {
    Dispatch(fPointer.Press(button, fClock.Next(), fKeyboard.Modifiers()));
    ServePointerRequests();
}

void InputServer::ReleaseButton(int32 button) {
    Dispatch(fPointer.Release(button, fClock.Next(), fKeyboard.Modifiers()));
    ServePointerRequests();
}

void InputServer::Dispatch(std::unique_ptr<BMessage> event) {
    fPassOutput.clear();
    fChain.Pass(std::move(event), [this](std::unique_ptr<BMessage> delivered, bool synthesized) {
        fPassOutput.push_back(Output{std::move(delivered), synthesized});
    });
    // A short output (a key passed on, a short command) goes ahead of held
    // output; a long one goes behind it, so two commands' texts never mix.
    size_t now = fPassOutput.size() <= kOutputSlice ? fPassOutput.size()
                 : fHeld.empty()                    ? kOutputSlice
                                                    : 0;
    for (size_t i = now; i < fPassOutput.size(); ++i)
        fHeld.push_back(std::move(fPassOutput[i]));
    fPassOutput.resize(now);
    DeliverPassOutput();
}

// The events are freed once the sinks have ended the pass: freeing one costs
// about what delivering it does, and the last key of a typed text should not
// wait for the freeing of those before it.
void InputServer::DeliverPassOutput() {
    for (const Output& output : fPassOutput)
        Deliver(*output.event, output.synthesized);
    for (EventSink* sink : fSinks)
        sink->PassEnded();
    fPassOutput.clear();
}

void InputServer::Deliver(const BMessage& event, bool synthesized) {
    BPoint where;
    if ((event.what == B_MOUSE_MOVED || event.what == B_MOUSE_DOWN || event.what == B_MOUSE_UP) &&
        event.FindPoint("where", &where) == B_OK)
        fDeliveredWhere = where;
    for (EventSink* sink : fSinks)
        sink->Event(event, synthesized);
}

void InputServer::DeliverHeldSlice() {
    if (fHeld.empty())
        return;
    fPassOutput.clear();
    for (size_t i = 0; i < kOutputSlice && !fHeld.empty(); ++i) {
        fPassOutput.push_back(std::move(fHeld.front()));
        fHeld.pop_front();
    }
    DeliverPassOutput();
}

void InputServer::DeliverAllHeld() {
    while (!fHeld.empty() && !Stopping())
        DeliverHeldSlice();
}

bool InputServer::PanicChordHeld() const {
    return std::all_of(std::begin(kPanicChord), std::end(kPanicChord),
                       [this](uint8 key) { return fKeyboard.IsDown(key); });
}

void InputServer::CatchUpWithDesktopPointer() {
    if (!fDesktopPointer)
        return;
    std::optional<BPoint> where = fDesktopPointer();
    if (!where)
        return;
    // The place of the last pointer event that went out, a filter's
    // included: the filters took the pointer to be there.
    if (fDeliveredWhere && std::lround(where->x) == std::lround(fDeliveredWhere->x) &&
        std::lround(where->y) == std::lround(fDeliveredWhere->y))
        return;
    auto moved = fPointer.MoveTo(*where, fClock.Next(), fKeyboard.Modifiers());
    for (EventSink* sink : fSinks)
        sink->DesktopPointerAt(fPointer.Where());
    Dispatch(std::move(moved));
    ServePointerRequests();
}

// Requests made while the events of a request pass the filters are carried
// out in the same loop, after them.
void InputServer::ServePointerRequests() {
    PointerRequestLink::Request request;
    for (int32 served = 1; fLink.TakeRequest(&request); ++served) {
        if (request.event != nullptr) {
            if (!request.event->HasData("when", B_INT64_TYPE))
                request.event->AddInt64("when", fClock.Next());
            Dispatch(std::move(request.event));
        } else {
            BPoint where(static_cast<float>(request.x), static_cast<float>(request.y));
            Dispatch(fPointer.MoveTo(where, fClock.Next(), fKeyboard.Modifiers()));
        }
        if (served == kPointerRequestsAtOnce) {
            // The rest after a look at the devices: the wake-up makes the
            // wait return at once.
            uint64_t one = 1;
            [[maybe_unused]] ssize_t written = write(fWakeFd, &one, sizeof one);
            return;
        }
    }
}

bool InputServer::Pause(bigtime_t duration) {
    const bigtime_t deadline = system_time() + duration;
    // On the script's clock the pause is exactly duration long, and events
    // made meanwhile fall where their real time puts them within it.
    bigtime_t left = duration;
    while (true) {
        ServePointerRequests();
        if (Stopping())
            return false;
        bigtime_t now = system_time();
        if (now >= deadline) {
            fClock.Advance(left);
            return true;
        }
        int timeout = static_cast<int>(
            std::min<bigtime_t>((deadline - now + 999) / 1000, std::numeric_limits<int>::max()));
        bool scriptReady = false;
        Wait(-1, fHeld.empty() ? timeout : 0, &scriptReady);
        const bigtime_t waited = std::min(system_time() - now, left);
        fClock.Advance(waited);
        left -= waited;
        DeliverHeldSlice();
    }
}
