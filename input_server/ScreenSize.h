// The size of the desktop the pointer moves over, found rather than given:
// the X11 root window when DISPLAY names a display that answers (through
// xcb, loaded when the program runs, so that a machine without it still
// works), else the modes of the outputs that are connected under
// /sys/class/drm, side by side.
#pragma once

#include <Rect.h>

#include <optional>
#include <string>

// A size written WIDTHxHEIGHT ("1920x1080"), 1 to 65536 each, as the frame
// from (0, 0); false for anything else.
bool ParseScreenSize(const std::string& text, BRect* frame);

// The root window of the X11 display named by DISPLAY; none when DISPLAY
// is unset, libxcb cannot be loaded or the display does not answer.
std::optional<BRect> ScreenOfX11();

// The connected outputs of folder (/sys/class/drm: card*-*/status
// "connected", the first line of card*-*/modes their preferred mode), as
// placed side by side left to right: the sum of their widths and the
// largest height. None when no output is connected.
std::optional<BRect> ScreenOfOutputs(const std::string& folder);

// The first of the two that answers, with *source naming where it came
// from ("the X11 root window", "the connected outputs under
// /sys/class/drm"); none when neither does.
std::optional<BRect> FindScreen(std::string* source);
