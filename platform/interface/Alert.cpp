#include <Alert.h>

#include <DesktopNotification.h>
#include <Message.h>
#include <Notices.h>

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width, alert_type type)
    : fTitle(title != nullptr ? title : ""), fText(text != nullptr ? text : ""), fType(type) {
    for (const char* button : {button0, button1, button2}) {
        if (button != nullptr)
            fButtons.emplace_back(button);
    }
}

BAlert::~BAlert() = default;

status_t BAlert::Go(BInvoker*) {
    BMessage notice(B_NOTICE_ALERT);
    notice.AddString("title", fTitle.c_str());
    notice.AddString("text", fText.c_str());
    for (const std::string& button : fButtons)
        notice.AddString("buttons", button.c_str());
    BPrivate::ReportNotice(notice);

    ShowNotification();
    delete this;
    return B_OK;
}

void BAlert::ShowNotification() const {
    BPrivate::ShowDesktopNotification(fTitle, fText, fButtons,
                                      fType == B_WARNING_ALERT || fType == B_STOP_ALERT);
}
