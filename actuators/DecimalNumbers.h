// Whole numbers written in command text.
#pragma once

#include <SupportDefs.h>

// What atoi reads from text: leading white space, an optional sign and the
// decimal digits that follow; 0 when there are none. Where atoi has no
// defined result, beyond the int32 range, the value is held at that range's
// nearer end.
int32 DecimalToInt32(const char* text);
