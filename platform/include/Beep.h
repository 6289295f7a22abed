// The system beep.
#pragma once

#include <SupportDefs.h>

// Sounds the beep: reported as a platform notice (private/Notices.h), and
// rung as the desktop's bell where there is one (private/DesktopBell.h).
status_t beep();
