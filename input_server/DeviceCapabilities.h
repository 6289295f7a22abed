// What an input device can report: its keys and buttons, relative and
// absolute axes, switches and LEDs, and its repeat settings. The virtual
// device of a grab declares the union of those of the devices it stands in
// for, so that every record of theirs can pass.
#pragma once

#include <SupportDefs.h>

#include <linux/input.h>

#include <bitset>
#include <string>

struct DeviceCapabilities {
    std::bitset<KEY_CNT> keys;
    std::bitset<REL_CNT> relative;
    std::bitset<ABS_CNT> absolute;
    input_absinfo absoluteInfo[ABS_CNT] = {};
    std::bitset<SW_CNT> switches;
    std::bitset<LED_CNT> leds;
    // REP_DELAY and REP_PERIOD in milliseconds; 0 when the device has no
    // repeat of its own.
    int32 repeatDelay = 0;
    int32 repeatPeriod = 0;

    // What the evdev node fd says it has; empty where it cannot be asked
    // (a file or FIFO).
    static DeviceCapabilities Of(int fd);

    // Whether the device points or is touched at absolute places (a
    // touchpad, tablet, touchscreen, joystick): those keep their meaning
    // only as devices of their own, so a grab leaves them to the desktop.
    bool PointsAbsolutely() const;
    // Drops what PointsAbsolutely looks for: the absolute places, the
    // joystick and gamepad buttons, the tools and touches.
    void RemoveAbsolutePointing();

    // Adds what other has; the repeat settings of the first that has any
    // are kept.
    void Add(const DeviceCapabilities& other);
    // Whether everything other has is here too.
    bool Covers(const DeviceCapabilities& other) const;
    // Names what other has and this lacks, for a message: "keys 183 184,
    // switches 0".
    std::string Missing(const DeviceCapabilities& other) const;
};
