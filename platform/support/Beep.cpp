#include <Beep.h>
#include <DesktopBell.h>
#include <Notices.h>

status_t beep() {
    BPrivate::ReportNotice(BMessage(B_NOTICE_BEEP));
    BPrivate::RingDesktopBell();
    return B_OK;
}
