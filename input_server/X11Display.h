// The X11 display named by DISPLAY, as the input server asks it two things:
// the size of its root window (the whole desktop) and where its pointer is.
// libxcb is loaded when the program runs, so that a machine without it
// still works; a display that does not answer is none at all.
#pragma once

#include <Point.h>
#include <Rect.h>

#include <chrono>
#include <memory>
#include <optional>

class X11Display {
public:
    // Null when DISPLAY is unset, libxcb cannot be loaded or the display
    // does not answer.
    static std::unique_ptr<X11Display> Open();
    ~X11Display();

    // The root window, from (0, 0).
    BRect RootFrame() const { return fRootFrame; }

    // Where the pointer is on the root window; none when the display has
    // not answered within 100 milliseconds (a stopped X server must not
    // hold up the keys: it is then not asked for a second) or has gone
    // away.
    std::optional<BPoint> Pointer();

    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

private:
    struct Library;
    X11Display(std::unique_ptr<Library> library, void* connection, uint32 root, BRect frame);

    std::unique_ptr<Library> fLibrary;
    void* fConnection;
    uint32 fRoot;
    BRect fRootFrame;
    std::chrono::steady_clock::time_point fQuietUntil;
};
