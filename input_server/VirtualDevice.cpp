#include "VirtualDevice.h"

#include "FatalSignals.h"
#include "KeyboardState.h"
#include "LinuxKeyCodes.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace {

// One family of modifier keys: the word's bit for any of them, and the bits
// that say which side.
struct Family {
    uint32 any;
    uint32 left;
    uint32 right;
};

constexpr Family kFamilies[] = {
    {B_SHIFT_KEY, B_LEFT_SHIFT_KEY, B_RIGHT_SHIFT_KEY},
    {B_COMMAND_KEY, B_LEFT_COMMAND_KEY, B_RIGHT_COMMAND_KEY},
    {B_CONTROL_KEY, B_LEFT_CONTROL_KEY, B_RIGHT_CONTROL_KEY},
    {B_OPTION_KEY, B_LEFT_OPTION_KEY, B_RIGHT_OPTION_KEY},
    {B_MENU_KEY, 0, 0},
};

// The device the fatal-signal handler releases, and the handlers it
// replaced, which it hands the signal on to.
std::atomic<VirtualDevice*> sActive{nullptr};
FatalSignals::Actions sPrevious;

// The handler's own stack: a filter that overflows the stack leaves none
// for it on the one it ran on. It serves the thread that made the device,
// the one the filters run on.
constexpr size_t kHandlerStackSize = 64 * 1024;
alignas(16) char sHandlerStack[kHandlerStackSize];
stack_t sPreviousStack;

constexpr int32 kButtons[] = {B_PRIMARY_MOUSE_BUTTON, B_SECONDARY_MOUSE_BUTTON,
                              B_TERTIARY_MOUSE_BUTTON};

// The kernel gives each reader of the virtual device a buffer of 64 or 128
// records (eight times what one report of it may hold): a run waits for the
// X server after at most this many, with room left for one event's
// modifier changes and keystroke.
constexpr size_t kPacedRecords = 40;
// A desktop that is keeping up reads a run's records within this; records
// written longer ago count as read.
constexpr int64 kReaderCatchesUpMs = 50;
// How long a paced key may take to be seen, and after how many passes in a
// row of it not being seen in time the X server is no longer asked (it
// reads another device, or none).
constexpr int32 kPaceWaitMs = 200;
constexpr int32 kPaceFailures = 3;

// The coarse clock is ample for kReaderCatchesUpMs, and the cheapest to read
// for every record written.
int64 CoarseMilliseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return int64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

input_event Record(uint16 type, uint16 code, int32 value) {
    input_event record = {};
    record.type = type;
    record.code = code;
    record.value = value;
    return record;
}

int32 Coordinate(float value, float last) {
    return static_cast<int32>(std::lround(std::clamp(value, 0.0f, last)));
}

} // namespace

VirtualDevice::VirtualDevice(const UinputDevice& device, BRect screen, CharacterTyping::Ways typing)
    : fFd(device.Fd()), fPointerFd(device.PointerFd()), fFeedbackFd(device.FeedbackFd()),
      fHighResolutionWheel(device.Declared().relative.test(REL_WHEEL_HI_RES)),
      fHighResolutionHorizontalWheel(device.Declared().relative.test(REL_HWHEEL_HI_RES)),
      fScreen(screen), fCharacters(typing) {
    KeyboardState layout;
    for (uint8 key = 0; key < 128; ++key) {
        uint32 bits = layout.ModifierBitsOf(key);
        int32 code = LinuxKeyOfRawKey(key);
        if (bits != 0 && code >= 0) {
            fModifierKeys.push_back({static_cast<uint16>(code), bits});
            fModifierCodes.set(static_cast<size_t>(code));
        }
    }
    sActive.store(this);
    stack_t stack = {};
    stack.ss_sp = sHandlerStack;
    stack.ss_size = sizeof sHandlerStack;
    sigaltstack(&stack, &sPreviousStack);
    FatalSignals::Install(OnFatalSignal, sPrevious);
}

VirtualDevice::~VirtualDevice() {
    ReleaseAll();
    FatalSignals::Restore(sPrevious);
    sigaltstack(&sPreviousStack, nullptr);
    sActive.store(nullptr);
}

// The releases first, then the signal goes on to the handler it would have
// met without this one (the crash report, then the default: the process
// dies of it).
void VirtualDevice::OnFatalSignal(int signal) {
    int savedErrno = errno;
    if (VirtualDevice* device = sActive.load())
        device->WriteReleases();
    FatalSignals::HandOn(signal, sPrevious);
    errno = savedErrno;
}

void VirtualDevice::Event(const BMessage& event, bool synthesized) {
    // The input server's own events are the keyboard as it is: whatever a
    // synthesized word changed goes back before one of them.
    if (!synthesized)
        RestoreModifiers();
    size_t writesBefore = fWrites.load(std::memory_order_relaxed);
    if (synthesized && fSynthesizedWritten && fPauseMilliseconds > 0) {
        timespec pause = {fPauseMilliseconds / 1000, (fPauseMilliseconds % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    Deliver(event, synthesized);
    if (synthesized && fWrites.load(std::memory_order_relaxed) != writesBefore)
        fSynthesizedWritten = true;
}

void VirtualDevice::Deliver(const BMessage& event, bool synthesized) {
    switch (event.what) {
    case B_KEY_DOWN:
    case B_UNMAPPED_KEY_DOWN:
        KeyChange(event, true, synthesized);
        break;
    case B_KEY_UP:
    case B_UNMAPPED_KEY_UP:
        KeyChange(event, false, synthesized);
        break;
    case B_MOUSE_MOVED:
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
        PointerChange(event, synthesized);
        break;
    default:
        // Modifiers-changed events repeat what the key events said; other
        // messages have nothing a device could say.
        break;
    }
}

void VirtualDevice::PassEnded() {
    RestoreModifiers();
    fMotion.reset();
    fSynthesizedWritten = false;
    fPaceFailedThisPass = false;
    fCharacters.GiveBack();
}

// A device without the high-resolution wheel turns the plain one alone;
// where another taken device has it, the desktop reads only that, so the
// turn gets its high-resolution steps too (120 to a step). Auto-repeats are
// the kernel's own, as for every key.
void VirtualDevice::Records(const std::vector<input_event>& records) {
    fMatchedWord.reset();
    std::vector<input_event> out;
    out.reserve(records.size() + 3);
    bool highResolution[2] = {false, false};
    for (const input_event& record : records) {
        if (record.type == EV_REL && record.code == REL_WHEEL_HI_RES)
            highResolution[0] = true;
        if (record.type == EV_REL && record.code == REL_HWHEEL_HI_RES)
            highResolution[1] = true;
        if (record.type == EV_REL ||
            (record.type == EV_KEY && record.code >= BTN_MOUSE && record.code <= BTN_TASK))
            AnchorPointer();
    }
    for (const input_event& record : records) {
        if (record.type == EV_KEY && record.value == 2)
            continue;
        out.push_back(Record(record.type, record.code, record.value));
        if (record.type == EV_KEY && record.code < KEY_CNT)
            fHeld[record.code].store(record.value == 1, std::memory_order_relaxed);
        if (record.type == EV_REL && record.code == REL_WHEEL && fHighResolutionWheel &&
            !highResolution[0])
            out.push_back(Record(EV_REL, REL_WHEEL_HI_RES, record.value * 120));
        if (record.type == EV_REL && record.code == REL_HWHEEL && fHighResolutionHorizontalWheel &&
            !highResolution[1])
            out.push_back(Record(EV_REL, REL_HWHEEL_HI_RES, record.value * 120));
    }
    if (out.empty())
        return;
    out.push_back(Record(EV_SYN, SYN_REPORT, 0));
    WriteRecords(out.data(), out.size());
}

void VirtualDevice::PointerMovedBy(int32 dx, int32 dy, BPoint where) {
    fMotion = Motion{dx, dy, Coordinate(where.x - fScreen.left, fScreen.Width()),
                     Coordinate(where.y - fScreen.top, fScreen.Height())};
}

// Nothing to move: the event of that place that follows finds it where the
// desktop has it.
void VirtualDevice::DesktopPointerAt(BPoint where) {
    fTrackedX = fX = Coordinate(where.x - fScreen.left, fScreen.Width());
    fTrackedY = fY = Coordinate(where.y - fScreen.top, fScreen.Height());
}

void VirtualDevice::ReadFeedback(std::vector<input_event>* leds) {
    input_event records[16];
    ssize_t count;
    while ((count = read(fFeedbackFd, records, sizeof records)) > 0) {
        for (size_t i = 0; i < static_cast<size_t>(count) / sizeof(input_event); ++i) {
            if (records[i].type != EV_LED)
                continue;
            leds->push_back(records[i]);
            fMatchedWord.reset();
            // The kernel passes a change only, so each tap of this device's
            // own comes back as one.
            if (records[i].code == LED_CAPSL && fCapsLockTapsUnanswered > 0)
                --fCapsLockTapsUnanswered;
            else if (records[i].code == LED_CAPSL)
                fCapsLockOn = records[i].value != 0;
        }
    }
}

void VirtualDevice::KeyChange(const BMessage& event, bool down, bool synthesized) {
    int32 key = -1;
    const bool hasKey = event.FindInt32("key", &key) == B_OK;
    // Its key would type another character, or none.
    if (synthesized) {
        const int32 character = fCharacters.UntypedCharacter(event, hasKey ? &key : nullptr);
        if (character >= 0) {
            if (down)
                TypeCharacter(character);
            return;
        }
    }
    if (!hasKey || key < 0 || key > 255)
        return;
    int32 code = LinuxKeyOfRawKey(static_cast<uint8>(key));
    if (code < 0)
        return;
    uint16 linuxKey = static_cast<uint16>(code);
    int32 modifiers = 0;
    // A synthesized modifier key is itself the change its word describes.
    if (ModifierBitsOf(linuxKey) != 0)
        fModifiersDown.set(linuxKey, down);
    else if (synthesized && event.FindInt32("modifiers", &modifiers) == B_OK)
        MatchModifiers(static_cast<uint32>(modifiers));

    if (!down) {
        if (Held(linuxKey))
            WriteKey(linuxKey, 0);
        return;
    }
    // The kernel repeats the held key of the device itself, at the rate
    // the desktop sets; passing this one as well would repeat it twice.
    int32 repeat = 0;
    if (event.FindInt32("be:key_repeat", &repeat) == B_OK)
        return;
    // The kernel drops a press of a key that is already down, so a second
    // press reaches the desktop as a new keystroke only after a release.
    if (Held(linuxKey))
        WriteKey(linuxKey, 0);
    WriteKey(linuxKey, 1);
    if (synthesized)
        PaceAfterPress(linuxKey);
}

void VirtualDevice::TypeCharacter(int32 codePoint) {
    for (const CharacterTyping::Keystroke& keystroke : fCharacters.KeystrokesFor(codePoint)) {
        MatchModifiers(keystroke.modifiers);
        if (Held(keystroke.linuxKey))
            WriteKey(keystroke.linuxKey, 0);
        WriteKey(keystroke.linuxKey, 1);
        if (!keystroke.borrowed) {
            PaceAfterPress(keystroke.linuxKey);
            WriteKey(keystroke.linuxKey, 0);
            continue;
        }
        if (fCharacters.AwaitServer(keystroke.linuxKey, true, CharacterTyping::kBorrowedWaitMs))
            fLastSeenPress = keystroke.linuxKey;
        WriteKey(keystroke.linuxKey, 0);
        if (fCharacters.AwaitServer(keystroke.linuxKey, false, CharacterTyping::kBorrowedWaitMs))
            fUnreadRecords = 0;
    }
}

// While the first layout stands in for another, every key is seen down
// before the next, so that the other goes back only once the server has
// read the last.
void VirtualDevice::PaceAfterPress(uint16 linuxKey) {
    if (fPaceFailures >= kPaceFailures || fPaceFailedThisPass ||
        (fLiftedGroup < 0 && fUnreadRecords < kPacedRecords))
        return;
    if (fCharacters.AwaitServer(linuxKey, true, kPaceWaitMs)) {
        fUnreadRecords = 0;
        fPaceFailures = 0;
        fLastSeenPress = linuxKey;
    } else {
        fPaceFailedThisPass = true;
        ++fPaceFailures;
    }
}

// The input server's motion goes out as the motion it was; its events at
// the place they already had (a click, the add-on's request to stay put)
// move nothing, since the desktop's pointer, accelerated, is elsewhere;
// any other place is one to go to. B_MOUSE_DOWN and B_MOUSE_UP carry the
// buttons held after them; a synthesized B_MOUSE_UP may carry none, which
// releases every button.
void VirtualDevice::PointerChange(const BMessage& event, bool synthesized) {
    BPoint where;
    if (event.FindPoint("where", &where) == B_OK) {
        int32 x = Coordinate(where.x - fScreen.left, fScreen.Width());
        int32 y = Coordinate(where.y - fScreen.top, fScreen.Height());
        if (synthesized) {
            // A move is asked for; a click goes where the pointer is, and
            // moves it only to another place.
            if (event.what == B_MOUSE_MOVED || x != fX || y != fY)
                PlacePointer(x, y);
        } else if (fMotion && event.what == B_MOUSE_MOVED && x == fMotion->x && y == fMotion->y) {
            AnchorPointer();
            input_event records[3];
            size_t count = 0;
            if (fMotion->dx != 0)
                records[count++] = Record(EV_REL, REL_X, fMotion->dx);
            if (fMotion->dy != 0)
                records[count++] = Record(EV_REL, REL_Y, fMotion->dy);
            records[count++] = Record(EV_SYN, SYN_REPORT, 0);
            WriteRecords(records, count);
            fMotion.reset();
            fTrackedX = fX = x;
            fTrackedY = fY = y;
        } else if (x != fTrackedX || y != fTrackedY) {
            PlacePointer(x, y);
            fTrackedX = x;
            fTrackedY = y;
        }
    }
    if (event.what == B_MOUSE_MOVED)
        return;
    int32 buttons = 0;
    event.FindInt32("buttons", &buttons);
    for (int32 button : kButtons) {
        uint16 code = static_cast<uint16>(LinuxKeyOfButton(button));
        bool wanted = (buttons & button) != 0;
        if (event.what == B_MOUSE_DOWN && wanted && !Held(code)) {
            AnchorPointer();
            WriteKey(code, 1);
        } else if (event.what == B_MOUSE_UP && !wanted && Held(code)) {
            WriteKey(code, 0);
        }
    }
}

// The kernel passes only the axes that changed: the device's last place
// again would move nothing, though the desktop's pointer has gone on since
// (relative motion, another device). A pixel beside it first makes it a
// change.
void VirtualDevice::PlacePointer(int32 x, int32 y) {
    if (x == fPlacedX && y == fPlacedY) {
        int32 beside = x > 0 ? x - 1 : x + 1;
        input_event nudge[] = {Record(EV_ABS, ABS_X, UinputDevice::AxisValueOf(beside)),
                               Record(EV_SYN, SYN_REPORT, 0)};
        WriteRecords(fPointerFd, nudge, std::size(nudge));
    }
    input_event records[] = {Record(EV_ABS, ABS_X, UinputDevice::AxisValueOf(x)),
                             Record(EV_ABS, ABS_Y, UinputDevice::AxisValueOf(y)),
                             Record(EV_SYN, SYN_REPORT, 0)};
    WriteRecords(fPointerFd, records, std::size(records));
    fX = fPlacedX = x;
    fY = fPlacedY = y;
}

// The desktop's pointer stays where it is; only the device X takes it from
// changes.
void VirtualDevice::AnchorPointer() {
    if (!fDesktopPointer)
        return;
    DesktopPointer ask = std::move(fDesktopPointer);
    fDesktopPointer = nullptr;
    if (fPlacedX >= 0)
        return;
    if (std::optional<BPoint> where = ask())
        PlacePointer(Coordinate(where->x - fScreen.left, fScreen.Width()),
                     Coordinate(where->y - fScreen.top, fScreen.Height()));
}

uint32 VirtualDevice::ModifierBitsOf(uint16 code) const {
    if (!fModifierCodes.test(code))
        return 0;
    for (const ModifierKey& key : fModifierKeys)
        if (key.code == code)
            return key.bits;
    return 0;
}

// A family the word names by side gets exactly those sides. One it names
// only as a whole (the control table's word is B_CONTROL_KEY alone) keeps
// the keys of it that are held, or gets its left key when none is.
void VirtualDevice::MatchModifiers(uint32 modifiers) {
    if (fMatchedWord == modifiers)
        return;
    if (!fGroupLooked) {
        fGroupLooked = true;
        fMatched = true;
        fLiftedGroup = fCharacters.LockFirstGroup();
    }
    std::bitset<KEY_CNT> wanted;
    for (const Family& family : kFamilies) {
        uint32 sides = family.left | family.right;
        if ((modifiers & (family.any | sides)) == 0)
            continue;
        bool bySide = (modifiers & sides) != 0;
        const ModifierKey* fallback = nullptr;
        bool anyHeld = false;
        for (const ModifierKey& key : fModifierKeys) {
            if ((key.bits & family.any) == 0)
                continue;
            if (fallback == nullptr || (key.bits & family.left) != 0)
                fallback = &key;
            if (bySide) {
                wanted.set(key.code, (key.bits & modifiers & sides) != 0);
            } else if (Held(key.code)) {
                wanted.set(key.code);
                anyHeld = true;
            }
        }
        if (!bySide && !anyHeld && fallback != nullptr)
            wanted.set(fallback->code);
    }
    for (bool pressing : {false, true}) {
        // Caps lock between the releases and the presses, so that it is
        // tapped with no other modifier than those the word keeps. A word
        // with caps lock is left to the desktop's: the input server's own
        // idea of the lock may be the one that is wrong.
        if (pressing && fCapsLockOn && (modifiers & B_CAPS_LOCK) == 0) {
            TapCapsLock();
            fCapsLockLifted = true;
            fMatched = true;
        }
        for (const ModifierKey& key : fModifierKeys) {
            if (Held(key.code) != wanted.test(key.code) && wanted.test(key.code) == pressing) {
                WriteKey(key.code, pressing ? 1 : 0);
                fMatched = true;
            }
        }
    }
    fMatchedWord = modifiers;
}

void VirtualDevice::TapCapsLock() {
    WriteKey(KEY_CAPSLOCK, 1);
    WriteKey(KEY_CAPSLOCK, 0);
    fCapsLockOn = !fCapsLockOn;
    ++fCapsLockTapsUnanswered;
}

void VirtualDevice::RestoreModifiers() {
    fMatchedWord.reset();
    if (!fMatched)
        return;
    const bool lifted = fCapsLockLifted;
    fCapsLockLifted = false;
    fMatched = false;
    if (fLiftedGroup >= 0) {
        if (fLastSeenPress)
            fCharacters.AwaitServer(*fLastSeenPress, false, kPaceWaitMs);
        fCharacters.LockGroup(fLiftedGroup);
        fLiftedGroup = -1;
    }
    fGroupLooked = false;
    fLastSeenPress.reset();
    for (bool pressing : {false, true}) {
        if (pressing && lifted && !fCapsLockOn)
            TapCapsLock();
        for (const ModifierKey& key : fModifierKeys) {
            bool down = fModifiersDown.test(key.code);
            if (Held(key.code) != down && down == pressing)
                WriteKey(key.code, pressing ? 1 : 0);
        }
    }
}

void VirtualDevice::ReleaseAll() {
    WriteReleases();
    fMatchedWord.reset();
    fModifiersDown.reset();
    fMatched = false;
}

void VirtualDevice::WriteKey(uint16 code, int32 value) {
    input_event records[] = {Record(EV_KEY, code, value), Record(EV_SYN, SYN_REPORT, 0)};
    WriteRecords(records, std::size(records));
    if (value != 2)
        fHeld[code].store(value == 1, std::memory_order_relaxed);
    if (fModifierCodes.test(code))
        fMatchedWord.reset();
}

void VirtualDevice::WriteReleases() {
    for (uint16 code = 0; code < KEY_CNT; ++code) {
        if (!fHeld[code].exchange(false, std::memory_order_relaxed))
            continue;
        input_event records[] = {Record(EV_KEY, code, 0), Record(EV_SYN, SYN_REPORT, 0)};
        WriteRecords(fFd, records, std::size(records));
    }
}

void VirtualDevice::WriteRecords(const input_event* records, size_t count) {
    const int64 now = CoarseMilliseconds();
    if (now - fLastWriteMs > kReaderCatchesUpMs)
        fUnreadRecords = 0;
    fUnreadRecords += count;
    fLastWriteMs = now;
    WriteRecords(fFd, records, count);
}

// A change and its report go in one write, so that a reader never sees half
// of one.
void VirtualDevice::WriteRecords(int fd, const input_event* records, size_t count) {
    fWrites.fetch_add(1, std::memory_order_relaxed);
    const char* bytes = reinterpret_cast<const char*>(records);
    size_t size = count * sizeof(input_event);
    for (size_t done = 0; done < size;) {
        ssize_t written = write(fd, bytes + done, size - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            int expected = 0;
            fFailureError.compare_exchange_strong(expected, written < 0 ? errno : EIO);
            return;
        }
        done += static_cast<size_t>(written);
    }
}
