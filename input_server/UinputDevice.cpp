#include "UinputDevice.h"

#include "CharacterTyping.h"
#include "LinuxKeyCodes.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PermissionHint(const std::string& path) {
    return "no permission to write " + path +
           ": install the udev rule 60-velnor-uinput.rules, which gives the input group "
           "access to it, and make this user a member of that group (see "
           "docs/desktop-setup.md)";
}

// Every key of the layout and beyond it, the buttons a mouse may have, the
// wheels, the lock LEDs: a keyboard or mouse plugged in later has them
// declared already.
DeviceCapabilities Declaration(const DeviceCapabilities& taken) {
    DeviceCapabilities declared;
    for (int key = 0; key < 256; ++key)
        if (int32 code = LinuxKeyOfRawKey(static_cast<uint8>(key)); code >= 0)
            declared.keys.set(static_cast<size_t>(code));
    // The keys an X server lends for typing characters no key has.
    for (uint16 code : CharacterTyping::kSpareKeys)
        declared.keys.set(code);
    for (unsigned button = BTN_LEFT; button <= BTN_TASK; ++button)
        declared.keys.set(button);
    for (unsigned axis : {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL})
        declared.relative.set(axis);
    for (unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL})
        declared.leds.set(led);
    // A touchpad or tablet named with --device keeps no meaning in a
    // keyboard's and mouse's device.
    DeviceCapabilities passing = taken;
    passing.RemoveAbsolutePointing();
    declared.Add(passing);
    return declared;
}

bool Fail(const char* what, std::string* error) {
    *error = std::string(what) + ": " + std::strerror(errno);
    return false;
}

template <size_t count>
bool SetBits(int fd, unsigned long request, const std::bitset<count>& bits) {
    for (size_t code = 0; code < count; ++code)
        if (bits.test(code) && ioctl(fd, request, code) != 0)
            return false;
    return true;
}

bool Create(int fd, const char* name, std::string* error) {
    uinput_setup setup = {};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, name, sizeof setup.name - 1);
    if (ioctl(fd, UI_DEV_SETUP, &setup) != 0)
        return Fail("UI_DEV_SETUP", error);
    return true;
}

bool SetUpAxis(int fd, uint16 code, const input_absinfo& info, std::string* error) {
    uinput_abs_setup abs = {};
    abs.code = code;
    abs.absinfo = info;
    if (ioctl(fd, UI_SET_ABSBIT, code) != 0 || ioctl(fd, UI_ABS_SETUP, &abs) != 0)
        return Fail("UI_ABS_SETUP", error);
    return true;
}

bool SetUpMain(int fd, const DeviceCapabilities& declared, std::string* error) {
    for (int type : {EV_SYN, EV_KEY, EV_REL, EV_LED, EV_REP})
        if (ioctl(fd, UI_SET_EVBIT, type) != 0)
            return Fail("UI_SET_EVBIT", error);
    if ((declared.switches.any() && ioctl(fd, UI_SET_EVBIT, EV_SW) != 0) ||
        (declared.absolute.any() && ioctl(fd, UI_SET_EVBIT, EV_ABS) != 0))
        return Fail("UI_SET_EVBIT", error);
    if (!SetBits(fd, UI_SET_KEYBIT, declared.keys))
        return Fail("UI_SET_KEYBIT", error);
    if (!SetBits(fd, UI_SET_RELBIT, declared.relative))
        return Fail("UI_SET_RELBIT", error);
    if (!SetBits(fd, UI_SET_SWBIT, declared.switches))
        return Fail("UI_SET_SWBIT", error);
    if (!SetBits(fd, UI_SET_LEDBIT, declared.leds))
        return Fail("UI_SET_LEDBIT", error);
    if (!Create(fd, UinputDevice::kName, error))
        return false;
    for (uint16 code = 0; code < ABS_CNT; ++code)
        if (declared.absolute.test(code) &&
            !SetUpAxis(fd, code, declared.absoluteInfo[code], error))
            return false;
    if (ioctl(fd, UI_DEV_CREATE) != 0)
        return Fail("UI_DEV_CREATE", error);
    // The kernel repeats held keys of the device itself, at the rate of
    // the taken keyboard until the desktop sets its own.
    if (declared.repeatDelay > 0 && declared.repeatPeriod > 0) {
        input_event records[2] = {{{}, EV_REP, REP_DELAY, declared.repeatDelay},
                                  {{}, EV_REP, REP_PERIOD, declared.repeatPeriod}};
        [[maybe_unused]] ssize_t written = write(fd, records, sizeof records);
    }
    return true;
}

// Buttons make it a mouse, with absolute places, to the desktop.
bool SetUpPointer(int fd, BRect screen, std::string* error) {
    for (int type : {EV_SYN, EV_KEY, EV_ABS})
        if (ioctl(fd, UI_SET_EVBIT, type) != 0)
            return Fail("UI_SET_EVBIT", error);
    for (unsigned button : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
        if (ioctl(fd, UI_SET_KEYBIT, button) != 0)
            return Fail("UI_SET_KEYBIT", error);
    if (!Create(fd, UinputDevice::kPointerName, error))
        return false;
    const struct {
        uint16 code;
        float extent;
    } axes[] = {{ABS_X, screen.Width()}, {ABS_Y, screen.Height()}};
    for (const auto& axis : axes) {
        input_absinfo info = {};
        info.maximum = (static_cast<int32>(axis.extent) + 1) * UinputDevice::kAxisStepsPerPixel - 1;
        if (!SetUpAxis(fd, axis.code, info, error))
            return false;
    }
    if (ioctl(fd, UI_DEV_CREATE) != 0)
        return Fail("UI_DEV_CREATE", error);
    return true;
}

} // namespace

std::unique_ptr<UinputDevice> UinputDevice::Create(const std::string& path, BRect screen,
                                                   const DeviceCapabilities& taken,
                                                   std::string* error) {
    // Never created: a missing /dev/uinput must not become a file that
    // collects every key typed.
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM)
            *error = PermissionHint(path);
        else if (path == kDefaultPath && (errno == ENOENT || errno == ENODEV || errno == ENXIO))
            *error = std::string(std::strerror(errno)) +
                     ": the uinput module is not loaded (sudo modprobe uinput)";
        else
            *error = std::strerror(errno);
        return nullptr;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0) {
        *error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    DeviceCapabilities declared = Declaration(taken);
    if (!S_ISCHR(status.st_mode))
        return std::unique_ptr<UinputDevice>(new UinputDevice(fd, fd, false, declared));
    // Read too, for the LEDs the desktop sets; each open is a device.
    close(fd);
    fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    int pointerFd = fd < 0 ? -1 : open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || pointerFd < 0) {
        *error = std::strerror(errno);
    } else if (SetUpMain(fd, declared, error) && SetUpPointer(pointerFd, screen, error)) {
        return std::unique_ptr<UinputDevice>(new UinputDevice(fd, pointerFd, true, declared));
    }
    for (int each : {fd, pointerFd})
        if (each >= 0)
            close(each);
    return nullptr;
}

UinputDevice::~UinputDevice() {
    if (fCreated) {
        ioctl(fFd, UI_DEV_DESTROY);
        ioctl(fPointerFd, UI_DEV_DESTROY);
        close(fPointerFd);
    }
    close(fFd);
}
