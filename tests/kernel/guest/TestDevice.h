// An input device made in the guest through uinput, of a kind a desktop
// has: plugged in when made, unplugged when destroyed (or by Unplug), and
// driven record by record as its hardware would.
#pragma once

#include <cstdint>
#include <string>

struct libevdev;
struct libevdev_uinput;

class TestDevice {
public:
    enum class Kind {
        // Every key code, EV_REP (the kernel repeats held keys), the three
        // LEDs and scan codes.
        Keyboard,
        // Five buttons, motion, a wheel and a tilt wheel, both also in high
        // resolution.
        Mouse,
        // The same with every button a mouse may have, BTN_LEFT to BTN_TASK.
        EightButtonMouse,
        // A clickpad: absolute position, multitouch slots, BTN_TOUCH and
        // the finger tools, one button under the pad.
        Touchpad,
        // KEY_POWER alone, as ACPI's power button.
        PowerButton,
        // SW_LID alone (EV_SW), as ACPI's lid switch.
        LidSwitch,
        // Tones and a bell alone (EV_SND), as a PC speaker.
        Speaker,
    };

    // The device's name, "Velnor test keyboard" and so on.
    static std::string NameOf(Kind kind);

    // Plugs the device in and waits for its event node; throws when
    // uinput refuses or no node appears.
    explicit TestDevice(Kind kind);
    ~TestDevice();

    // One record, and the SYN_REPORT that ends a report.
    void Emit(uint16_t type, uint16_t code, int32_t value);
    void Report() { Emit(0, 0, 0); }
    // A key or button changed in a report of its own.
    void Key(uint16_t code, int32_t value);

    const std::string& Name() const { return fName; }
    // Its event node, /dev/input/eventN.
    const std::string& Node() const { return fNode; }
    // Removes the device now, as a cable pulled out.
    void Unplug();

    TestDevice(const TestDevice&) = delete;
    TestDevice& operator=(const TestDevice&) = delete;

private:
    std::string fName;
    std::string fNode;
    libevdev* fDescription = nullptr;
    libevdev_uinput* fDevice = nullptr;
};
