// The desktops the focus tracker can ask, one source each. A source is
// opened on the tracker's thread and runs there until it is told to stop or
// loses its desktop; it reports every change of the focused window to its
// sink as it hears of it, never by polling. The sources live in the module
// libvelnor_focus.so (platform/focus/), which links xcb, libwayland-client
// and sd-bus; without it, or without one of them, no source opens.
#pragma once

#include <FocusTracker.h>

#include <memory>
#include <string_view>

namespace BPrivate {

class FocusSink {
public:
    virtual ~FocusSink() = default;
    // The focused window now; an empty app id when none has the focus.
    virtual void WindowActivated(const ActiveWindow& window) = 0;
};

class FocusSource {
public:
    virtual ~FocusSource() = default;
    // Reports to the sink until stopFd becomes readable (true) or the
    // desktop's connection is lost (false). The first report comes as soon
    // as the desktop tells which window has the focus.
    virtual bool Run(int stopFd, FocusSink* sink) = 0;
    virtual const char* Name() const = 0;
};

// The first source that the session offers, asked in the order of
// docs/focused-application.md; null, having left nothing open, when none.
std::unique_ptr<FocusSource> OpenFocusSource();

// Builds the window a source heard of, cutting what does not fit.
ActiveWindow MakeActiveWindow(std::string_view appId, std::string_view title, int32 pid);

enum class WaitResult { kReady, kTimedOut, kStopped };

// Waits until fd is ready for `events` or stopFd is readable; kStopped also
// when the wait itself fails. timeoutMs < 0 waits without end.
WaitResult WaitForDescriptor(int fd, short events, int stopFd, int timeoutMs);

} // namespace BPrivate
