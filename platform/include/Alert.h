// BAlert: a message for the user with up to three buttons. Here there is no
// window system of the platform's own: an alert is shown as a desktop
// notification where the session has a notification service
// (private/DesktopNotification.h), and always reported as a platform
// notice (private/Notices.h).
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

class BInvoker;

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

class BAlert {
public:
    // Allocate with new: Go deletes the alert. NULL texts count as empty;
    // NULL buttons are absent.
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);

    // Shows the alert without waiting for it and deletes it. Nobody can
    // press a button of a notification, so an invoker would never be
    // called: it must be NULL. Answers B_OK.
    status_t Go(BInvoker* invoker);

    BAlert(const BAlert&) = delete;
    BAlert& operator=(const BAlert&) = delete;

private:
    ~BAlert();

    void ShowNotification() const;

    std::string fTitle;
    std::string fText;
    std::vector<std::string> fButtons;
    alert_type fType;
};
