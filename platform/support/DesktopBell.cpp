#include <DesktopBell.h>

#include <BackgroundWork.h>
#include <OptionalLibrary.h>

#include <canberra.h>
#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace BPrivate {

namespace {

// A sound that never reports its end is given up on after this.
constexpr auto kSoundDeadline = std::chrono::seconds(5);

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
    decltype(&ca_context_play_full) context_play_full;
    decltype(&ca_proplist_create) proplist_create;
    decltype(&ca_proplist_sets) proplist_sets;
    decltype(&ca_proplist_destroy) proplist_destroy;
};

const Canberra* LoadCanberra() {
    static const OptionalLibrary sLibrary("libcanberra.so.0");
    static Canberra sCanberra;
    static const bool sFound =
        sLibrary.Find("ca_context_create", &sCanberra.context_create) &&
        sLibrary.Find("ca_context_destroy", &sCanberra.context_destroy) &&
        sLibrary.Find("ca_context_play_full", &sCanberra.context_play_full) &&
        sLibrary.Find("ca_proplist_create", &sCanberra.proplist_create) &&
        sLibrary.Find("ca_proplist_sets", &sCanberra.proplist_sets) &&
        sLibrary.Find("ca_proplist_destroy", &sCanberra.proplist_destroy);
    return sFound ? &sCanberra : nullptr;
}

// Rings the X bell at the server's own volume; answers false when there is
// no X server to ring.
bool RingXBell() {
    const char* display = std::getenv("DISPLAY");
    const Xcb* xcb = display != nullptr && display[0] != '\0' ? LoadXcb() : nullptr;
    if (xcb == nullptr)
        return false;
    xcb_connection_t* connection = xcb->connect(nullptr, nullptr);
    const bool connected = xcb->connection_has_error(connection) == 0;
    if (connected) {
        xcb->bell(connection, 0);
        // A round trip: the server has taken the bell before the
        // connection closes.
        std::free(
            xcb->get_input_focus_reply(connection, xcb->get_input_focus(connection), nullptr));
    }
    xcb->disconnect(connection);
    return connected;
}

struct SoundEnd {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

void OnSoundEnd(ca_context*, uint32_t, int, void* userdata) {
    auto* end = static_cast<SoundEnd*>(userdata);
    std::lock_guard<std::mutex> hold(end->lock);
    end->done = true;
    end->ended.notify_all();
}

// Plays the sound theme's bell and waits for it to end, since destroying
// the context stops it.
void PlayBellSound() {
    const Canberra* canberra = LoadCanberra();
    ca_context* context = nullptr;
    if (canberra == nullptr || canberra->context_create(&context) != CA_SUCCESS)
        return;
    ca_proplist* properties = nullptr;
    SoundEnd end;
    if (canberra->proplist_create(&properties) == CA_SUCCESS) {
        canberra->proplist_sets(properties, CA_PROP_EVENT_ID, "bell");
        canberra->proplist_sets(properties, CA_PROP_EVENT_DESCRIPTION, "Velnor beep");
        if (canberra->context_play_full(context, 0, properties, OnSoundEnd, &end) == CA_SUCCESS) {
            std::unique_lock<std::mutex> hold(end.lock);
            end.ended.wait_for(hold, kSoundDeadline, [&end] { return end.done; });
        }
        canberra->proplist_destroy(properties);
    }
    // Destroying the context ends a sound still playing, and its callback
    // runs no more once it returns.
    canberra->context_destroy(context);
}

std::atomic<int> sRinging{0};

} // namespace

void RingDesktopBell() {
    RunInBackground(sRinging, 1, [] {
        if (!RingXBell())
            PlayBellSound();
    });
}

} // namespace BPrivate
