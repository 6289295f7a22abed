// Settings files for benchmarks that run the hotkey add-on.
#pragma once

#include <Message.h>

#include <string>

// entries hotkeys bound to keys 0x100 and up (no key a keyboard has), each
// a beep under control.
BMessage BeepSettings(int32 entries);

// Writes the flattened message to path; false when it could not.
bool WriteFlattened(const BMessage& message, const std::string& path);
