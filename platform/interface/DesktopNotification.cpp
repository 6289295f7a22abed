#include <DesktopNotification.h>

#include <BackgroundWork.h>
#include <SdBus.h>

#include <cstdint>
#include <cstdlib>

namespace BPrivate {

namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// Long enough for the bus to start a service that it activates.
constexpr uint64_t kCallTimeout = 5000000; // microseconds
// Notifications still on their way at once; past that they are dropped
// (the alert's notice line is there all the same).
constexpr int kMaxInFlight = 8;
constexpr uint8_t kNormalUrgency = 1;
constexpr uint8_t kCriticalUrgency = 2;

// Owns one connection to the session bus and what its calls leave.
class NotificationCall {
public:
    explicit NotificationCall(const SdBus* sd) : fSd(sd) {}
    ~NotificationCall() {
        Release();
        if (fBus != nullptr)
            fSd->flush_close_unref(fBus);
    }
    NotificationCall(const NotificationCall&) = delete;
    NotificationCall& operator=(const NotificationCall&) = delete;

    bool Open() { return fSd->open_user(&fBus) >= 0; }

    // Whether the service says it reads markup in bodies.
    bool ServiceReadsMarkup() {
        bool markup = false;
        if (Start("GetCapabilities") && Send() &&
            fSd->message_enter_container(fReply, 'a', "s") >= 0) {
            const char* capability = nullptr;
            while (fSd->message_read(fReply, "s", &capability) > 0)
                markup = markup || std::string(capability) == "body-markup";
        }
        Release();
        return markup;
    }

    bool Notify(const std::string& title, const std::string& body,
                const std::vector<std::string>& buttons, bool urgent) {
        if (!Start("Notify") ||
            fSd->message_append(fCall, "susss", "Velnor", 0u, "", title.c_str(), body.c_str()) <
                0 ||
            fSd->message_open_container(fCall, 'a', "s") < 0)
            return false;
        // Each button is an action: its key, then its label.
        for (size_t i = 0; i < buttons.size(); i++) {
            const std::string key = "button" + std::to_string(i);
            if (fSd->message_append(fCall, "ss", key.c_str(), buttons[i].c_str()) < 0)
                return false;
        }
        const uint8_t urgency = urgent ? kCriticalUrgency : kNormalUrgency;
        return fSd->message_close_container(fCall) >= 0 &&
               fSd->message_append(fCall, "a{sv}", 1, "urgency", "y", urgency) >= 0 &&
               fSd->message_append(fCall, "i", -1) >= 0 && Send();
    }

private:
    bool Start(const char* method) {
        Release();
        return fSd->message_new_method_call(fBus, &fCall, kService, kPath, kInterface, method) >= 0;
    }
    bool Send() { return fSd->call(fBus, fCall, kCallTimeout, &fError, &fReply) >= 0; }
    void Release() {
        if (fCall != nullptr)
            fSd->message_unref(fCall);
        if (fReply != nullptr)
            fSd->message_unref(fReply);
        fCall = nullptr;
        fReply = nullptr;
        fSd->error_free(&fError);
    }

    const SdBus* fSd;
    sd_bus* fBus = nullptr;
    sd_bus_message* fCall = nullptr;
    sd_bus_message* fReply = nullptr;
    // SD_BUS_ERROR_NULL, without the C compound literal that clang refuses in C++.
    sd_bus_error fError = {};
};

std::atomic<int> sInFlight{0};

} // namespace

std::string NotificationBody(const std::string& text, bool serviceReadsMarkup) {
    if (!serviceReadsMarkup)
        return text;
    std::string body;
    for (const char c : text) {
        switch (c) {
        case '&':
            body += "&amp;";
            break;
        case '<':
            body += "&lt;";
            break;
        case '>':
            body += "&gt;";
            break;
        default:
            body += c;
        }
    }
    return body;
}

void ShowDesktopNotification(const std::string& title, const std::string& text,
                             const std::vector<std::string>& buttons, bool urgent) {
    const SdBus* sd = LoadSdBus();
    if (sd == nullptr)
        return;
    RunInBackground(sInFlight, kMaxInFlight, [sd, title, text, buttons, urgent] {
        NotificationCall call(sd);
        if (call.Open())
            call.Notify(title, NotificationBody(text, call.ServiceReadsMarkup()), buttons, urgent);
    });
}

} // namespace BPrivate
