// The guest's link to the host that runs it (kernel_rig): QMP commands sent
// over the second serial port, one JSON line each, answered with one line.
// Through it a case presses the keys of the emulated i8042 keyboard and
// plugs USB devices in and out, as a person at the machine would.
#pragma once

#include <string>

namespace HostLink {

// Sends one QMP command (a JSON object) and answers QEMU's answer, the
// JSON object with "return" or "error"; throws when the host does not
// answer in time.
std::string Command(const std::string& command);

// Presses (down) or releases a key of the i8042 keyboard, by QEMU's name
// for it (its QKeyCode: "ret", "a", "ctrl", "f1", "backspace", "esc", ...).
// (A machine without a display has no way to send them to another one.)
void Key(const std::string& qcode, bool down);

// Plugs a QEMU device into the guest's USB bus ("usb-kbd", "usb-mouse",
// "usb-tablet") under id, and pulls it out again.
void Plug(const std::string& driver, const std::string& id);
void Unplug(const std::string& id);

} // namespace HostLink
