#include <Beep.h>
#include <Notices.h>

status_t beep() {
    BPrivate::ReportNotice(BMessage(B_NOTICE_BEEP));
    return B_OK;
}
