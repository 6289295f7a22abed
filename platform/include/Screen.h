// BScreen: a screen of this machine. Only the main screen exists.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

struct screen_id {
    int32 id;
};

inline constexpr screen_id B_MAIN_SCREEN_ID = {0};

class BScreen {
public:
    explicit BScreen(screen_id id = B_MAIN_SCREEN_ID);
    ~BScreen() = default;

    // B_OK for the main screen, B_BAD_VALUE for any other id.
    status_t InitCheck() const { return fInitStatus; }
    bool IsValid() const { return fInitStatus == B_OK; }
    // The screen's frame in pixels with inclusive edges: the frame of the
    // input server running in this process, else BRect(0, 0, 1023, 767).
    // An invalid screen answers an invalid rectangle.
    BRect Frame() const;

    BScreen(const BScreen&) = delete;
    BScreen& operator=(const BScreen&) = delete;

private:
    status_t fInitStatus;
};
