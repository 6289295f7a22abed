// Linux input key codes (KEY_* of <linux/input-event-codes.h>) and the
// platform's raw key codes of the built-in layout they stand for.
#pragma once

#include <SupportDefs.h>

// The raw key code of a Linux key code, or -1 for a key the built-in layout
// does not have.
int32 RawKeyOfLinuxKey(uint16 linuxKey);

// The button mask (1 primary, 2 secondary, 4 tertiary) of a Linux button
// code (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE), or 0 for any other code.
int32 ButtonOfLinuxKey(uint16 linuxKey);
