// The focus tracker behind BRoster::GetActiveAppInfo: one thread of the
// process that follows which window has the focus, asking whatever the
// running desktop offers (FocusSources.h), and publishes each change where
// any thread reads it without waiting.
//
// Each change is also reported as a B_NOTICE_APP_ACTIVATED notice, after it
// is published: whoever sees the notice finds the roster answering the new
// window already.
#pragma once

#include <Roster.h>
#include <SupportDefs.h>

namespace BPrivate {

constexpr size_t kActiveTitleLength = 256;

// The focused window as the desktop told it; an empty app id while no
// window has the focus. Ids and titles too long are cut at a character's
// boundary.
struct ActiveWindow {
    char appId[B_MIME_TYPE_LENGTH] = {};
    char title[kActiveTitleLength] = {};
    int32 pid = -1;
};

// Starts the tracker thread unless it runs. Thread-safe; the thread is
// ended and joined when the process exits.
void StartFocusTracker();

// The last published window; false while none has the focus or no desktop
// answers. Never blocks and allocates nothing.
bool LastActiveWindow(ActiveWindow* window);

// The name of the desktop interface the tracker follows ("x11",
// "wlr-foreign-toplevel", "kwin", "gnome-shell") once it has answered, or an
// empty string while none has.
const char* FocusSourceName();

} // namespace BPrivate
