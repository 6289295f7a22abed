#include <Screen.h>

#include <InputServerLink.h>

BScreen::BScreen(screen_id id) : fInitStatus(id.id == B_MAIN_SCREEN_ID.id ? B_OK : B_BAD_VALUE) {}

BRect BScreen::Frame() const {
    if (fInitStatus != B_OK)
        return BRect();
    if (BPrivate::InputServerLink* link = BPrivate::GetInputServerLink())
        return link->ScreenFrame();
    return BRect(0, 0, 1023, 767);
}
