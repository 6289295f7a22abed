// Settings files for benchmarks that run the hotkey add-on.
#pragma once

#include <Message.h>

#include <string>

// entries hotkeys bound to keys 0x100 and up (no key a keyboard has), each
// a beep under control.
BMessage BeepSettings(int32 entries);
// entries - 1 hotkeys as above, and a last one on key that beeps whatever
// the modifiers, so that a tap of key beeps once the table is loaded.
BMessage BeepSettingsEndingWith(int32 entries, int32 key);

// Writes the flattened message to path; false when it could not.
bool WriteFlattened(const BMessage& message, const std::string& path);
