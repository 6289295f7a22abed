// The beep as the desktop's bell: an X server of the test's own (Xvfb)
// tells a client that selected XKB bell events about every bell rung on it,
// whoever rang it.
#include <Beep.h>

#include <Message.h>
#include <Notices.h>

#include "../../support/SessionPeers.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// The XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <chrono>
#include <cstdlib>
#include <memory>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// A client of the display that hears every bell rung on it.
class BellListener {
public:
    explicit BellListener(const std::string& display)
        : fConnection(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(fConnection) != 0)
            return;
        std::free(xcb_xkb_use_extension_reply(fConnection, xcb_xkb_use_extension(fConnection, 1, 0),
                                              nullptr));
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(fConnection, &xcb_xkb_id);
        if (xkb == nullptr || !xkb->present)
            return;
        fFirstEvent = xkb->first_event;
        xcb_xkb_select_events(fConnection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_BELL_NOTIFY,
                              0, XCB_XKB_EVENT_TYPE_BELL_NOTIFY, 0, 0, nullptr);
        // Selected before any bell can ring.
        std::free(
            xcb_get_input_focus_reply(fConnection, xcb_get_input_focus(fConnection), nullptr));
        fReady = true;
    }
    ~BellListener() { xcb_disconnect(fConnection); }
    BellListener(const BellListener&) = delete;
    BellListener& operator=(const BellListener&) = delete;

    bool Ready() const { return fReady; }

    // Waits for the next bell; false at the deadline.
    bool HearBell(std::chrono::seconds deadline = std::chrono::seconds(20)) {
        const auto giveUp = Clock::now() + deadline;
        while (Clock::now() < giveUp) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
                const bool bell = (event->response_type & 0x7f) == fFirstEvent &&
                                  reinterpret_cast<xcb_xkb_bell_notify_event_t*>(event)->xkbType ==
                                      XCB_XKB_BELL_NOTIFY;
                std::free(event);
                if (bell)
                    return true;
            }
            pollfd fd = {xcb_get_file_descriptor(fConnection), POLLIN, 0};
            poll(&fd, 1, 100);
        }
        return false;
    }

private:
    xcb_connection_t* fConnection;
    uint8_t fFirstEvent = 0;
    bool fReady = false;
};

TEST(BeepTest, RingsTheXBellWhereThereIsADisplayAndAlwaysReportsANotice) {
    BPrivate::TakeRecordedNotices();
    // Nowhere to ring: the notice is all there is, and nothing fails.
    unsetenv("DISPLAY");
    EXPECT_EQ(beep(), B_OK);
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);

    if (!SessionPeers::VirtualDisplay::Available())
        GTEST_SKIP() << "needs Xvfb (scripts/setup installs it)";
    SessionPeers::VirtualDisplay display;
    BellListener listener(display.Display());
    ASSERT_TRUE(listener.Ready()) << "the X server has no XKB";
    EXPECT_EQ(beep(), B_OK);
    EXPECT_TRUE(listener.HearBell());
    const std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, static_cast<uint32>(B_NOTICE_BEEP));
}

// Without a display, the sound theme's bell plays on the session's sound
// server.
TEST(BeepTest, PlaysTheBellOnTheSoundServerWithoutADisplay) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "libpulse hands its objects between its threads with atomics of its own, "
                    "which the thread sanitizer cannot see, so it reports races that are not "
                    "there";
#endif
    if (!SessionPeers::SoundServer::Available())
        GTEST_SKIP() << "needs pulseaudio and pactl (scripts/setup installs them)";
    unsetenv("DISPLAY");
    unsetenv("PULSE_SERVER");
    SessionPeers::SoundServer sound;
    BPrivate::TakeRecordedNotices();
    EXPECT_EQ(beep(), B_OK);
    EXPECT_TRUE(sound.WaitForSound()) << sound.Events();
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);
}

} // namespace
