// The virtual input devices of a grabbed desktop, made with uinput. This is
// the only code that speaks to uinput; VirtualDevice writes the records.
//
// Two devices: the main one stands in for the taken devices and declares
// what they have (every key of the layout and beyond, the buttons, relative
// motion and the wheels, switches, LEDs, the kernel's key repeat), so that
// relative motion keeps the desktop's acceleration and monitors; the
// pointer device has absolute axes over the whole screen, which desktops
// map to the whole desktop, so that a synthesized place lands on the pixel
// it names.
//
// As a testing aid, a path that is not a character device (a file or FIFO)
// is opened once for writing, both devices write to it, and the
// device-making ioctls are skipped, so the records can be read back where
// no /dev/uinput exists.
#pragma once

#include "DeviceCapabilities.h"

#include <Rect.h>

#include <memory>
#include <string>

class UinputDevice {
public:
    static constexpr char kDefaultPath[] = "/dev/uinput";
    // The names the devices give themselves, by which the input server
    // knows its own devices when they appear among the others.
    static constexpr char kName[] = "Velnor virtual input";
    static constexpr char kPointerName[] = "Velnor virtual pointer";
    static bool IsOwnName(const std::string& name) { return name == kName || name == kPointerName; }
    // The pointer device's axes give each pixel two steps and a place is
    // written as its pixel's centre: desktops scale an axis to the screen
    // and round down, so the pixel's first step could land on the pixel
    // before (Xorg put 100 at 99).
    static constexpr int32 kAxisStepsPerPixel = 2;
    static constexpr int32 AxisValueOf(int32 pixel) {
        return pixel * kAxisStepsPerPixel + kAxisStepsPerPixel / 2;
    }

    // Opens path (a FIFO: once a reader has it open) and makes the devices:
    // the main one with what taken has besides its own. Null with *error
    // set, saying what to do about it, when that fails.
    static std::unique_ptr<UinputDevice> Create(const std::string& path, BRect screen,
                                                const DeviceCapabilities& taken,
                                                std::string* error);
    // Removes the devices; the kernel releases whatever they still held.
    ~UinputDevice();

    int Fd() const { return fFd; }
    int PointerFd() const { return fPointerFd; }
    // Where the desktop's LED changes can be read (EV_LED records), or -1
    // for a file or FIFO.
    int FeedbackFd() const { return fCreated ? fFd : -1; }
    // What the main device declares.
    const DeviceCapabilities& Declared() const { return fDeclared; }

    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

private:
    UinputDevice(int fd, int pointerFd, bool created, DeviceCapabilities declared)
        : fFd(fd), fPointerFd(pointerFd), fCreated(created), fDeclared(std::move(declared)) {}

    int fFd;
    int fPointerFd;
    bool fCreated;
    DeviceCapabilities fDeclared;
};
