// The virtual input device of a grabbed desktop, made with uinput: every key
// of the built-in layout, the three buttons, the wheel, and an absolute
// pointer whose range is the screen, so that a place lands on the pixel it
// names. This is the only code that speaks to uinput; VirtualDevice writes
// the records.
//
// As a testing aid, a path that is not a character device (a file or FIFO)
// is opened for writing and the device-making ioctls are skipped, so the
// records can be read back where no /dev/uinput exists.
#pragma once

#include <Rect.h>

#include <memory>
#include <string>

class UinputDevice {
public:
    static constexpr char kDefaultPath[] = "/dev/uinput";
    // The name the device gives itself, by which the input server knows its
    // own device when it appears among the others.
    static constexpr char kName[] = "Velnor virtual input";

    // Opens path (a FIFO: once a reader has it open) and makes the device.
    // Null with *error set, saying what to do about it, when that fails.
    static std::unique_ptr<UinputDevice> Create(const std::string& path, BRect screen,
                                                std::string* error);
    // Removes the device; the kernel releases whatever it still held.
    ~UinputDevice();

    int Fd() const { return fFd; }

    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

private:
    UinputDevice(int fd, bool created) : fFd(fd), fCreated(created) {}

    int fFd;
    bool fCreated;
};
