// The size of the desktop the pointer moves over, found rather than given:
// the X11 root window when DISPLAY names a display that answers, else the
// modes of the outputs that are connected under /sys/class/drm, side by
// side.
#pragma once

#include "X11Display.h"

#include <Rect.h>

#include <optional>
#include <string>

// A size written WIDTHxHEIGHT ("1920x1080"), 1 to 65536 each, as the frame
// from (0, 0); false for anything else.
bool ParseScreenSize(const std::string& text, BRect* frame);

// The connected outputs of folder (/sys/class/drm: card*-*/status
// "connected", the first line of card*-*/modes their preferred mode), as
// placed side by side left to right: the sum of their widths and the
// largest height. None when no output is connected.
std::optional<BRect> ScreenOfOutputs(const std::string& folder);

// The root window of display when there is one, else the connected
// outputs under /sys/class/drm, with *source naming where it came from
// ("the X11 root window", "the connected outputs under /sys/class/drm");
// none when neither answers.
std::optional<BRect> FindScreen(const X11Display* display, std::string* source);
