// Linux input key codes (KEY_* of <linux/input-event-codes.h>) and the
// platform's raw key codes of the built-in layout they stand for.
#pragma once

#include <SupportDefs.h>

// The raw key code of a Linux key code, or -1 for a key the built-in layout
// does not have.
int32 RawKeyOfLinuxKey(uint16 linuxKey);
// The Linux key code of a raw key code, the way back through the same table;
// -1 for a code the built-in layout does not have.
int32 LinuxKeyOfRawKey(uint8 rawKey);

// The button mask (1 primary, 2 secondary, 4 tertiary) of a Linux button
// code (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE), or 0 for any other code.
int32 ButtonOfLinuxKey(uint16 linuxKey);
// The Linux button code of one button's mask (1, 2 or 4), or -1.
int32 LinuxKeyOfButton(int32 button);
