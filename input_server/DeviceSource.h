// A Linux input device (an evdev node), or a file or FIFO of its event
// records, as a source of input for the input server. It reads whole
// records and turns each report (the records up to SYN_REPORT) into the key,
// button and pointer changes it holds. Unless it is grabbed, the desktop
// keeps getting its input as well.
#pragma once

#include "DeviceCapabilities.h"

#include <SupportDefs.h>

#include <linux/input.h>

#include <bitset>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// A set of raw key codes.
using RawKeySet = std::bitset<256>;

struct DeviceInput {
    enum class Kind {
        KeyDown,    // key
        KeyUp,      // key
        KeyRepeat,  // key, repeat
        ButtonDown, // buttons
        ButtonUp,   // buttons
        MoveBy,     // x, y
        // The records of a report that no filter sees (the wheels, keys
        // without a code, buttons but the three, switches, other axes),
        // for the virtual device of a grab to pass as they came.
        Records, // records
    };

    Kind kind = Kind::KeyDown;
    uint8 key = 0;     // a raw key code
    int32 repeat = 0;  // 1 for the first auto-repeat since the key went down, 2, ...
    int32 buttons = 0; // one button's mask
    int32 x = 0;
    int32 y = 0;
    std::vector<input_event> records;
};

class DeviceSource {
public:
    enum class Status {
        Open,   // more may come
        Ended,  // the file ended or the device went away
        Failed, // a read failed
    };

    // What to do when a device may not be read.
    static constexpr char kPermissionHint[] =
        "reading input devices takes membership of the input group (sudo usermod -aG input "
        "$USER, then log in again; see docs/desktop-setup.md)";

    // Opens path for reading (never blocking, so a FIFO with no writer yet
    // does not hold up the start); a character device must be an input
    // event device. Null with *error set when it cannot be used; *errorCode
    // is then the errno that says why.
    static std::unique_ptr<DeviceSource> Open(const std::string& path, std::string* error,
                                              int* errorCode = nullptr);
    // Where the input device nodes are.
    static constexpr char kDeviceFolder[] = "/dev/input";

    // Opens every event* of folder that this user may read, and says on
    // standard error which it opened and which it skipped, and why.
    static std::vector<std::unique_ptr<DeviceSource>> OpenEveryDevice(const std::string& folder);
    // The paths of the folder's event nodes, in number order; *error says
    // why the folder could not be listed (whole).
    static std::vector<std::string> EventNodePaths(const std::string& folder,
                                                   std::error_code* error);
    // Whether a node of that name in the device folder is an input event
    // device.
    static bool IsEventNodeName(const std::string& name) { return name.rfind("event", 0) == 0; }

    ~DeviceSource();

    // Takes the device for this process alone (EVIOCGRAB), once none of its
    // keys is held, so that the desktop never misses the release of a key
    // it saw go down; what the device reported before is dropped, since the
    // desktop has had it. A file or FIFO has nothing to take. False with
    // *error set when the device cannot be taken (another program has it).
    bool Grab(std::string* error);

    // Whether it is a keyboard with a key of the built-in layout, or a
    // mouse (buttons and relative motion). A file or FIFO counts as one.
    bool IsKeyboardOrMouse() const;
    // Whether the virtual device of a grab can stand in for it: anything
    // with keys, buttons, relative axes or switches that points at no
    // absolute place (see DeviceCapabilities::PointsAbsolutely). A file or
    // FIFO can be.
    bool CanBeStoodInFor() const;
    // What it reports (nothing for a file or FIFO).
    DeviceCapabilities Capabilities() const;

    // With passing on, the records that no filter sees come as Records
    // inputs, silently; off, keys without a code and buttons but the
    // three are said once and dropped, and the rest dropped.
    void SetPassing(bool passing) { fPassing = passing; }
    // Sets a LED of the device (EV_LED code, value) where it was opened
    // for writing; a file, FIFO or node opened read-only is left as it is.
    void SetLed(uint16 code, int32 value);

    int Fd() const { return fFd; }
    const std::string& Path() const { return fPath; }
    // The name the device gives itself; empty for a file or FIFO.
    std::string Name() const;

    // Reads what is there now, a bounded amount, and appends the changes of
    // every report it completes to *inputs, in order. A record split over
    // two reads is kept for the next one. When the source ends (or fails),
    // says so on standard error and answers Ended (or Failed); it must not
    // be read again then.
    Status Read(std::vector<DeviceInput>* inputs);

    // Releases of the keys and buttons that this source's reports left
    // down, for when it ends; those passed as records come last, as
    // records.
    std::vector<DeviceInput> Releases() const;

    // The key and button changes that take a source holding heldKeys (raw
    // key codes) and heldButtons to what the kernel says is down
    // (kernelDown, by Linux key code): the releases first, then the
    // presses. Keys of no raw key code are left out.
    static std::vector<DeviceInput> ChangesToReach(const RawKeySet& heldKeys, int32 heldButtons,
                                                   const std::bitset<KEY_CNT>& kernelDown);
    // The same for the keys and buttons passed as records (those of no raw
    // key code or button mask): from passedDown to kernelDown, releases
    // first, as EV_KEY records.
    static std::vector<input_event> PassedChangesToReach(const std::bitset<KEY_CNT>& passedDown,
                                                         const std::bitset<KEY_CNT>& kernelDown);

    DeviceSource(const DeviceSource&) = delete;
    DeviceSource& operator=(const DeviceSource&) = delete;

private:
    DeviceSource(int fd, std::string path);
    bool IsDevice() const;
    void Take(const input_event& record, std::vector<DeviceInput>* inputs);
    void TakeKey(const input_event& record);
    void EndReport(std::vector<DeviceInput>* inputs);
    void Resync(std::vector<DeviceInput>* inputs);
    Status End();

    static constexpr size_t kRecordSize = sizeof(input_event);
    static constexpr size_t kReadRecords = 64;

    int fFd;
    std::string fPath;
    bool fGrabbed = false;
    unsigned char fBuffer[kReadRecords * kRecordSize];
    size_t fHeld = 0; // bytes of a partial record at the start of fBuffer

    // The report being gathered: key and button changes in order, and the
    // pointer's movement summed over the report.
    std::vector<DeviceInput> fReport;
    int64 fMoveX = 0;
    int64 fMoveY = 0;
    std::vector<input_event> fPassed; // the report's records that no filter sees
    size_t fUnreported = 0;           // records since the last SYN_REPORT
    bool fDropping = false;           // after SYN_DROPPED, until the next SYN_REPORT

    int32 fRepeats[256] = {};
    RawKeySet fHeldKeys;
    int32 fHeldButtons = 0;
    std::bitset<KEY_CNT> fReportedUnknown;
    bool fPassing = false;
    std::bitset<KEY_CNT> fPassedDown; // keys and buttons passed, down
};
