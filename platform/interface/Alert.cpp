#include <Alert.h>

#include <Message.h>
#include <Notices.h>
#include <ProgramSpawner.h>

namespace {

const char* UrgencyFor(alert_type type) {
    switch (type) {
    case B_WARNING_ALERT:
    case B_STOP_ALERT:
        return "--urgency=critical";
    default:
        return "--urgency=normal";
    }
}

} // namespace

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
    if (!BPrivate::HasDesktopDisplay() || !BPrivate::ProgramExists("notify-send"))
        return;
    // "--" ends the options, so that a title or text that starts with a
    // dash is shown and not taken as one.
    const std::vector<std::string> args = {"notify-send", UrgencyFor(fType), "--", fTitle, fText};
    BPrivate::SpawnOptions options;
    options.searchPath = true;
    options.quiet = true;
    BPrivate::SpawnProgram("notify-send", args, options, nullptr);
}
