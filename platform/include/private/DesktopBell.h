// The desktop's bell, for beep(): the X bell where DISPLAY names an X
// server (the desktop then rings it as its settings say, audibly or
// visibly), else the freedesktop sound theme's "bell" through libcanberra
// on the session's sound server (PulseAudio's protocol).
// Each library is loaded at run time; without them, or without a display
// or sound server, nothing sounds.
#pragma once

namespace BPrivate {

// Rings the bell and returns at once: the X server is spoken to on a thread
// of its own (a ring asked for while one is on its way is dropped), and
// libcanberra plays its sound on threads of its own.
void RingDesktopBell();

} // namespace BPrivate
