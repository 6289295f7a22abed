// An alert shown as a desktop notification: org.freedesktop.Notifications
// on the user's session bus, spoken with sd-bus. Nothing is shown where
// there is no sd-bus, no session bus or no notification service on it.
#pragma once

#include <string>
#include <vector>

namespace BPrivate {

// Asks the notification service to show title and text, with each button
// as an action; urgent ones are critical. Returns at once: the bus is
// spoken to on a thread of its own.
void ShowDesktopNotification(const std::string& title, const std::string& text,
                             const std::vector<std::string>& buttons, bool urgent);

// The text as a notification body: where the service reads markup, the
// characters markup would take (&, <, >) are written as entities, so that
// the text is shown as it is.
std::string NotificationBody(const std::string& text, bool serviceReadsMarkup);

} // namespace BPrivate
