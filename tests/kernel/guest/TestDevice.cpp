#include "TestDevice.h"

#include "Evdev.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using Kind = TestDevice::Kind;

void Enable(libevdev* device, unsigned type, unsigned code, const void* data = nullptr) {
    if (libevdev_enable_event_code(device, type, code, data) != 0)
        throw std::runtime_error("cannot give a test device the code " + std::to_string(code) +
                                 " of type " + std::to_string(type));
}

void EnableAxis(libevdev* device, unsigned code, int maximum) {
    input_absinfo axis = {};
    axis.maximum = maximum;
    axis.resolution = 10;
    Enable(device, EV_ABS, code, &axis);
}

void Describe(libevdev* device, Kind kind) {
    switch (kind) {
    case Kind::Keyboard: {
        // Every key, none of the button ranges between them.
        for (unsigned code = KEY_ESC; code < BTN_MISC; ++code)
            Enable(device, EV_KEY, code);
        for (unsigned code = KEY_OK; code < BTN_TRIGGER_HAPPY; ++code)
            Enable(device, EV_KEY, code);
        int delay = 250;
        int period = 33;
        Enable(device, EV_REP, REP_DELAY, &delay);
        Enable(device, EV_REP, REP_PERIOD, &period);
        for (unsigned led : {LED_NUML, LED_CAPSL, LED_SCROLLL})
            Enable(device, EV_LED, led);
        Enable(device, EV_MSC, MSC_SCAN);
        break;
    }
    case Kind::Mouse:
    case Kind::EightButtonMouse:
        for (unsigned button = BTN_LEFT; button <= (kind == Kind::Mouse ? BTN_EXTRA : BTN_TASK);
             ++button)
            Enable(device, EV_KEY, button);
        for (unsigned axis :
             {REL_X, REL_Y, REL_WHEEL, REL_HWHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES})
            Enable(device, EV_REL, axis);
        break;
    case Kind::Touchpad:
        for (unsigned key : {BTN_LEFT, BTN_TOUCH, BTN_TOOL_FINGER, BTN_TOOL_DOUBLETAP})
            Enable(device, EV_KEY, key);
        EnableAxis(device, ABS_X, 1000);
        EnableAxis(device, ABS_Y, 700);
        EnableAxis(device, ABS_MT_SLOT, 1);
        EnableAxis(device, ABS_MT_POSITION_X, 1000);
        EnableAxis(device, ABS_MT_POSITION_Y, 700);
        EnableAxis(device, ABS_MT_TRACKING_ID, 65535);
        libevdev_enable_property(device, INPUT_PROP_POINTER);
        libevdev_enable_property(device, INPUT_PROP_BUTTONPAD);
        break;
    case Kind::PowerButton:
        Enable(device, EV_KEY, KEY_POWER);
        break;
    case Kind::LidSwitch:
        Enable(device, EV_SW, SW_LID);
        break;
    case Kind::Speaker:
        Enable(device, EV_SND, SND_TONE);
        Enable(device, EV_SND, SND_BELL);
        break;
    }
}

} // namespace

std::string TestDevice::NameOf(Kind kind) {
    switch (kind) {
    case Kind::Keyboard:
        return "Velnor test keyboard";
    case Kind::Mouse:
        return "Velnor test mouse";
    case Kind::EightButtonMouse:
        return "Velnor test eight-button mouse";
    case Kind::Touchpad:
        return "Velnor test touchpad";
    case Kind::PowerButton:
        return "Velnor test power button";
    case Kind::LidSwitch:
        return "Velnor test lid switch";
    case Kind::Speaker:
        return "Velnor test speaker";
    }
    return {};
}

TestDevice::TestDevice(Kind kind) : fName(NameOf(kind)), fDescription(libevdev_new()) {
    libevdev_set_name(fDescription, fName.c_str());
    libevdev_set_id_bustype(fDescription, BUS_VIRTUAL);
    Describe(fDescription, kind);
    int status =
        libevdev_uinput_create_from_device(fDescription, LIBEVDEV_UINPUT_OPEN_MANAGED, &fDevice);
    if (status != 0) {
        libevdev_free(fDescription);
        throw std::runtime_error("cannot make the " + fName + ": " + std::strerror(-status));
    }
    // devtmpfs makes the node a moment after the kernel has the device.
    fNode = Evdev::NodeNamed(fName);
    if (fNode.empty()) {
        Unplug();
        libevdev_free(fDescription);
        throw std::runtime_error("the " + fName + " got no event node");
    }
}

TestDevice::~TestDevice() {
    Unplug();
    libevdev_free(fDescription);
}

void TestDevice::Emit(uint16_t type, uint16_t code, int32_t value) {
    if (fDevice == nullptr || libevdev_uinput_write_event(fDevice, type, code, value) != 0)
        throw std::runtime_error("cannot write to the " + fName);
}

void TestDevice::Key(uint16_t code, int32_t value) {
    Emit(EV_KEY, code, value);
    Report();
}

void TestDevice::Unplug() {
    if (fDevice != nullptr)
        libevdev_uinput_destroy(fDevice);
    fDevice = nullptr;
}
