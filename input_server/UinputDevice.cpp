#include "UinputDevice.h"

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

bool SetUp(int fd, BRect screen, std::string* error) {
    auto fail = [&](const char* what) {
        *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (ioctl(fd, UI_SET_EVBIT, EV_KEY) != 0 || ioctl(fd, UI_SET_EVBIT, EV_ABS) != 0 ||
        ioctl(fd, UI_SET_EVBIT, EV_REL) != 0 || ioctl(fd, UI_SET_EVBIT, EV_SYN) != 0)
        return fail("UI_SET_EVBIT");
    if (ioctl(fd, UI_SET_RELBIT, REL_WHEEL) != 0 || ioctl(fd, UI_SET_RELBIT, REL_HWHEEL) != 0)
        return fail("UI_SET_RELBIT");
    for (int key = 0; key < 256; ++key) {
        int32 code = LinuxKeyOfRawKey(static_cast<uint8>(key));
        if (code >= 0 && ioctl(fd, UI_SET_KEYBIT, code) != 0)
            return fail("UI_SET_KEYBIT");
    }
    for (int32 button : {1, 2, 4})
        if (ioctl(fd, UI_SET_KEYBIT, LinuxKeyOfButton(button)) != 0)
            return fail("UI_SET_KEYBIT");

    uinput_setup setup = {};
    setup.id.bustype = BUS_VIRTUAL;
    std::strncpy(setup.name, UinputDevice::kName, sizeof setup.name - 1);
    if (ioctl(fd, UI_DEV_SETUP, &setup) != 0)
        return fail("UI_DEV_SETUP");
    const struct {
        uint16 code;
        float extent;
    } axes[] = {{ABS_X, screen.Width()}, {ABS_Y, screen.Height()}};
    for (const auto& axis : axes) {
        uinput_abs_setup abs = {};
        abs.code = axis.code;
        abs.absinfo.minimum = 0;
        abs.absinfo.maximum = static_cast<int32>(axis.extent);
        if (ioctl(fd, UI_SET_ABSBIT, axis.code) != 0 || ioctl(fd, UI_ABS_SETUP, &abs) != 0)
            return fail("UI_ABS_SETUP");
    }
    if (ioctl(fd, UI_DEV_CREATE) != 0)
        return fail("UI_DEV_CREATE");
    return true;
}

} // namespace

std::unique_ptr<UinputDevice> UinputDevice::Create(const std::string& path, BRect screen,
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
    bool device = S_ISCHR(status.st_mode);
    if (device && !SetUp(fd, screen, error)) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<UinputDevice>(new UinputDevice(fd, device));
}

UinputDevice::~UinputDevice() {
    if (fCreated)
        ioctl(fFd, UI_DEV_DESTROY);
    close(fFd);
}
