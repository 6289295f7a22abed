// What a grabbed desktop gets: every key, button and pointer event that
// leaves the filter chain, and every record of the taken devices that no
// filter sees, as Linux input event records (struct input_event) written to
// the virtual input devices, each change followed by its SYN_REPORT. The
// devices come from UinputDevice; this class only writes records (and
// reads the LEDs the desktop sets), so it works the same on a file or FIFO.
//
// The pointer's relative motion goes out as relative motion, so the
// desktop keeps its acceleration and monitors; a place that the input
// server's own motion did not lead to (a filter's move, a script's) goes to
// the absolute pointer device. Auto-repeats are left to the kernel's own
// repeat of the device, at the rate the desktop sets, so that a held key
// repeats once over.
//
// Each reader of the device gets a buffer of only about a hundred records
// from the kernel, which drops what a reader falls behind by beyond that.
// So a long synthesized run, written far faster than anyone types, waits
// every so many records until the X server has seen its last key go down
// (and so read all before it). Without an X server to ask (a Wayland
// session, the console) nothing waits; --synthesized-pause spaces the
// keystrokes out there.
//
// It keeps what the device holds, for two reasons. The desktop must see
// exactly the modifiers a synthesized key event's "modifiers" word names:
// before such an event the modifier keys the word lacks are released and
// those it needs pressed, left or right as the word says, and once the
// synthesized events are over the modifier keys go back to what the key
// events themselves left down. A caps lock that the desktop has on and the
// word lacks is tapped off meanwhile, the same way; and on an X server
// with a second layout locked, the first, which the key map describes, is
// locked until the server has read the run's last key. And nothing may stay held when the input
// server ends, however it ends: ReleaseAll on an orderly end, and a handler
// for the fatal signals that writes the releases before the process dies.
#pragma once

#include "CharacterTyping.h"
#include "EventSink.h"
#include "UinputDevice.h"

#include <Rect.h>

#include <linux/input.h>

#include <atomic>
#include <bitset>
#include <functional>
#include <optional>
#include <vector>

class VirtualDevice : public EventSink {
public:
    // Writes to device, which the caller keeps until this is destroyed.
    // Pointer places are held inside screen. Until it is
    // destroyed, a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT)
    // first releases what the device holds; only one may exist at a time.
    // On the thread that makes it, the handler runs on a stack of its own,
    // so that a stack overflow there is covered too.
    // Characters no key of the layout types go the ways given (see
    // CharacterTyping).
    VirtualDevice(const UinputDevice& device, BRect screen, CharacterTyping::Ways typing = {});
    // Releases what is still held and puts back the signal handlers.
    ~VirtualDevice() override;

    void Event(const BMessage& event, bool synthesized) override;
    void PassEnded() override;
    bool TakesRecords() const override { return true; }
    void Records(const std::vector<input_event>& records) override;
    void PointerMovedBy(int32 dx, int32 dy, BPoint where) override;
    void DesktopPointerAt(BPoint where) override;
    int FeedbackFd() const override { return fFeedbackFd; }
    void ReadFeedback(std::vector<input_event>* leds) override;
    // True once a record could not be written; FailureError is then the
    // errno that said why.
    bool Failed() const override { return fFailureError.load() != 0; }
    int FailureError() const { return fFailureError.load(); }

    // Waits this long before each synthesized event after the first of a
    // pass, for applications that miss keystrokes that come too fast; 0
    // (the default) waits not at all.
    void SetSynthesizedPause(int32 milliseconds) { fPauseMilliseconds = milliseconds; }

    // Where the desktop has its pointer, when it can say (none when not).
    using DesktopPointer = std::function<std::optional<BPoint>()>;
    // Asked once, before the first pointer record of the main device (a
    // motion, a button, a wheel), unless the absolute pointer has moved
    // already: the absolute pointer goes to that place first. An X server
    // keeps its pointer's place in the scale of the device that moved it
    // last; once that device is gone (the absolute pointer of the input
    // server's run before), a warp leaves the place in that scale, and the
    // next relative motion or click starts from there, mostly the screen's
    // far corner. From this run's absolute pointer it takes the place again.
    void FollowDesktopPointer(DesktopPointer where) { fDesktopPointer = std::move(where); }

    // Releases every key and button the device holds.
    void ReleaseAll();
    // The same from any thread, even a signal handler: it only reads and
    // clears the held keys and writes. It leaves alone what the modifiers
    // are matched by, which is the input server thread's, so it is for
    // ends only.
    void WriteReleases();

    VirtualDevice(const VirtualDevice&) = delete;
    VirtualDevice& operator=(const VirtualDevice&) = delete;

private:
    struct ModifierKey {
        uint16 code;
        uint32 bits; // the modifier word's bits it stands for, side included
    };

    void Deliver(const BMessage& event, bool synthesized);
    void KeyChange(const BMessage& event, bool down, bool synthesized);
    void TypeCharacter(int32 codePoint);
    void PaceAfterPress(uint16 linuxKey);
    void PointerChange(const BMessage& event, bool synthesized);
    void PlacePointer(int32 x, int32 y);
    void AnchorPointer();
    void MatchModifiers(uint32 modifiers);
    void RestoreModifiers();
    void TapCapsLock();
    uint32 ModifierBitsOf(uint16 code) const;
    bool Held(uint16 code) const { return fHeld[code].load(std::memory_order_relaxed); }
    void WriteKey(uint16 code, int32 value);
    void WriteRecords(const input_event* records, size_t count);
    void WriteRecords(int fd, const input_event* records, size_t count);
    static void OnFatalSignal(int signal);

    int fFd;
    int fPointerFd;
    int fFeedbackFd;
    // Whether the main device has the high-resolution wheels, which
    // desktops then read instead of the plain ones.
    bool fHighResolutionWheel;
    bool fHighResolutionHorizontalWheel;
    BRect fScreen;
    std::vector<ModifierKey> fModifierKeys;
    // Read by the fatal-signal handler, on whatever thread crashed.
    std::atomic<bool> fHeld[KEY_CNT] = {};
    // The modifier keys as the key events themselves left them, without the
    // changes made to match a synthesized event's word.
    std::bitset<KEY_CNT> fModifiersDown;
    bool fMatched = false; // the modifier keys differ from fModifiersDown
    // The word the modifier keys were last matched to, while nothing has
    // changed them or the caps lock since: matching it again changes
    // nothing, and a typed text asks for the same word key after key.
    std::optional<uint32> fMatchedWord;
    std::bitset<KEY_CNT> fModifierCodes;
    // The desktop's caps lock, as its LED says, counting the taps of this
    // device's own whose LED change has not come back yet; and whether a
    // tap turned it off for a synthesized word without it.
    bool fCapsLockOn = false;
    int32 fCapsLockTapsUnanswered = 0;
    bool fCapsLockLifted = false;
    // The X server's layout group that was locked before a synthesized run
    // had the first locked for its keys (-1: none was changed); whether the
    // run has looked; and the run's last key the server was seen to have
    // down.
    int32 fLiftedGroup = -1;
    bool fGroupLooked = false;
    std::optional<uint16> fLastSeenPress;
    // The input server's pointer as its own events placed it, and the
    // desktop's as far as this knows, in pixels of the screen; both start
    // where the input server's pointer does.
    int32 fTrackedX = 0;
    int32 fTrackedY = 0;
    int32 fX = 0;
    int32 fY = 0;
    // The absolute pointer device's last place (-1: none yet).
    int32 fPlacedX = -1;
    int32 fPlacedY = -1;
    DesktopPointer fDesktopPointer; // reset once asked
    // The relative motion the next pointer event of the input server's
    // comes from, until the pass ends.
    struct Motion {
        int32 dx;
        int32 dy;
        int32 x;
        int32 y;
    };
    std::optional<Motion> fMotion;
    int32 fPauseMilliseconds = 0;
    std::atomic<size_t> fWrites{0};   // changes written, for the pause
    bool fSynthesizedWritten = false; // in this pass
    std::atomic<int> fFailureError{0};
    // Records of the main device the desktop may not have read yet, and
    // when the last was written.
    size_t fUnreadRecords = 0;
    int64 fLastWriteMs = 0;
    // Passes in a row whose X server did not see a paced key in time; at
    // kPaceFailures pacing stops (the server reads another device).
    int32 fPaceFailures = 0;
    bool fPaceFailedThisPass = false;
    CharacterTyping fCharacters;
};
