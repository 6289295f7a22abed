// Linux input key codes (KEY_* of <linux/input-event-codes.h>) and the
// platform's raw key codes they stand for: those of the built-in layout,
// and above it codes of their own for keys the layout has no place for
// (media, volume, F13-F24, the 102nd key, ...).
#pragma once

#include <SupportDefs.h>

// The highest raw key code of the built-in layout; the layout has every
// code from 1 to it.
constexpr uint8 kLastLayoutKey = 0x68;

// The raw key code of a Linux key code, or -1 for a key that has none.
int32 RawKeyOfLinuxKey(uint16 linuxKey);
// The Linux key code of a raw key code, the way back through the same
// tables; -1 for a code of no key.
int32 LinuxKeyOfRawKey(uint8 rawKey);

// The button mask (1 primary, 2 secondary, 4 tertiary) of a Linux button
// code (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE), or 0 for any other code.
int32 ButtonOfLinuxKey(uint16 linuxKey);
// The Linux button code of one button's mask (1, 2 or 4), or -1.
int32 LinuxKeyOfButton(int32 button);
