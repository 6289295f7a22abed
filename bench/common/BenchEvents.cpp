#include "BenchEvents.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

BMessage BenchKeyDown(int32 key, char byte) {
    BMessage event(B_KEY_DOWN);
    event.AddInt64("when", 0);
    event.AddInt32("key", key);
    event.AddInt32("modifiers", B_CONTROL_KEY | B_LEFT_CONTROL_KEY);
    const uint8 states[16] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0};
    event.AddData("states", B_UINT8_TYPE, states, sizeof states, true);
    event.AddInt32("raw_char", byte);
    event.AddInt8("byte", byte);
    const char bytes[2] = {byte, 0};
    event.AddString("bytes", bytes);
    return event;
}
