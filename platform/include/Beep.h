// The system beep.
#pragma once

#include <SupportDefs.h>

// Sounds the beep: reported as a platform notice (private/Notices.h).
status_t beep();
