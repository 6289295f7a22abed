#include <DesktopBell.h>

#include <BackgroundWork.h>
#include <OptionalLibrary.h>

#include <canberra.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>

namespace BPrivate {

namespace {

struct Xcb {
    decltype(&xcb_connect) connect;
    decltype(&xcb_connection_has_error) connection_has_error;
    decltype(&xcb_bell) bell;
    decltype(&xcb_get_input_focus) get_input_focus;
    decltype(&xcb_get_input_focus_reply) get_input_focus_reply;
    decltype(&xcb_disconnect) disconnect;
};

const Xcb* LoadXcb() {
    static const OptionalLibrary sLibrary("libxcb.so.1");
    static Xcb sXcb;
    static const bool sFound =
        sLibrary.Find("xcb_connect", &sXcb.connect) &&
        sLibrary.Find("xcb_connection_has_error", &sXcb.connection_has_error) &&
        sLibrary.Find("xcb_bell", &sXcb.bell) &&
        sLibrary.Find("xcb_get_input_focus", &sXcb.get_input_focus) &&
        sLibrary.Find("xcb_get_input_focus_reply", &sXcb.get_input_focus_reply) &&
        sLibrary.Find("xcb_disconnect", &sXcb.disconnect);
    return sFound ? &sXcb : nullptr;
}

struct Canberra {
    decltype(&ca_context_create) context_create;
    decltype(&ca_context_destroy) context_destroy;
    decltype(&ca_context_set_driver) context_set_driver;
    decltype(&ca_context_open) context_open;
    decltype(&ca_context_play) context_play;
};

const Canberra* LoadCanberra() {
    static const OptionalLibrary sLibrary("libcanberra.so.0");
    static Canberra sCanberra;
    static const bool sFound =
        sLibrary.Find("ca_context_create", &sCanberra.context_create) &&
        sLibrary.Find("ca_context_destroy", &sCanberra.context_destroy) &&
        sLibrary.Find("ca_context_set_driver", &sCanberra.context_set_driver) &&
        sLibrary.Find("ca_context_open", &sCanberra.context_open) &&
        sLibrary.Find("ca_context_play", &sCanberra.context_play);
    return sFound ? &sCanberra : nullptr;
}

// Rings the X bell of DISPLAY at the server's own volume.
void RingXBell() {
    const Xcb* xcb = LoadXcb();
    xcb_connection_t* connection = xcb->connect(nullptr, nullptr);
    if (xcb->connection_has_error(connection) == 0) {
        xcb->bell(connection, 0);
        // A round trip: the server has taken the bell before the
        // connection closes.
        std::free(
            xcb->get_input_focus_reply(connection, xcb->get_input_focus(connection), nullptr));
    }
    xcb->disconnect(connection);
}

// Whether the session has the desktop's sound server (PulseAudio, or
// PipeWire speaking its protocol). Without one there is nothing to play
// the bell on: the sound card itself belongs to the desktop, and where
// there is none its library only prints errors.
bool HasSoundServer() {
    const char* server = std::getenv("PULSE_SERVER");
    if (server != nullptr && server[0] != '\0')
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0')
        return false;
    struct stat info;
    return stat((std::string(runtime) + "/pulse/native").c_str(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

// Plays the sound theme's bell on the sound server. The context, once a sound server took it,
// is kept: it plays the sound on threads of its own, which closing it
// would cut short. Until one does, each beep tries again, since a sound
// server may start later.
void PlayBellSound() {
    static std::mutex sLock;
    static ca_context* sContext = nullptr;
    if (!HasSoundServer())
        return;
    const Canberra* canberra = LoadCanberra();
    if (canberra == nullptr)
        return;
    std::lock_guard<std::mutex> hold(sLock);
    if (sContext == nullptr) {
        ca_context* context = nullptr;
        if (canberra->context_create(&context) != CA_SUCCESS)
            return;
        if (canberra->context_set_driver(context, "pulse") != CA_SUCCESS ||
            canberra->context_open(context) != CA_SUCCESS) {
            canberra->context_destroy(context);
            return;
        }
        sContext = context;
    }
    canberra->context_play(sContext, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION,
                           "Velnor beep", nullptr);
}

std::atomic<int> sRinging{0};

} // namespace

void RingDesktopBell() {
    // An X server is spoken to on a thread of its own: it may be slow to
    // answer. The sound server's library never waits for its sound.
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0' && LoadXcb() != nullptr)
        RunInBackground(sRinging, 1, RingXBell);
    else
        PlayBellSound();
}

} // namespace BPrivate
