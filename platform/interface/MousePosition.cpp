#include <InterfaceDefs.h>

#include <InputServerLink.h>
#include <Message.h>
#include <Notices.h>

void set_mouse_position(int32 x, int32 y) {
    if (BPrivate::InputServerLink* link = BPrivate::GetInputServerLink()) {
        link->MovePointerTo(x, y);
        return;
    }
    // No input server in this process: keep the request where a person or a
    // test can see it.
    BMessage request(B_NOTICE_POINTER_REQUEST);
    request.AddInt32("x", x);
    request.AddInt32("y", y);
    BPrivate::ReportNotice(request);
}
