#include <Alert.h>

#include <Message.h>
#include <Notices.h>

#include "../../support/SessionPeers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No bus of the machine's: only the one a test starts.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        BPrivate::TakeRecordedNotices();
    }
};

TEST_F(AlertTest, GoReportsTheAlertAndReturnsAtOnce) {
    BAlert* alert = new BAlert("Velnor Launcher Error", "Can't launch x", "Okay", nullptr, nullptr,
                               B_WIDTH_AS_USUAL, B_INFO_ALERT);
    EXPECT_EQ(alert->Go(nullptr), B_OK);

    const std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 1u);
    const BMessage& notice = notices[0];
    EXPECT_EQ(notice.what, static_cast<uint32>(B_NOTICE_ALERT));
    const char* text = nullptr;
    ASSERT_EQ(notice.FindString("title", &text), B_OK);
    EXPECT_STREQ(text, "Velnor Launcher Error");
    ASSERT_EQ(notice.FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "Can't launch x");
    ASSERT_EQ(notice.FindString("buttons", 0, &text), B_OK);
    EXPECT_STREQ(text, "Okay");
    EXPECT_NE(notice.FindString("buttons", 1, &text), B_OK);
}

// The alert reaches Debian's dunst on a real session bus as the
// notification service: title and text as they are, the button as an
// action.
TEST_F(AlertTest, ReachesTheNotificationServiceOnTheSessionBus) {
    using namespace SessionPeers;
    if (!SessionBus::Available() || !VirtualDisplay::Available() ||
        !NotificationService::Available())
        GTEST_SKIP() << "needs dbus-daemon, Xvfb and dunst (scripts/setup installs them)";
    SessionBus bus;
    VirtualDisplay display;
    NotificationService dunst(bus);
    BusMonitor monitor("org.freedesktop.Notifications");

    const std::string text = "Can't launch <b>x & y</b>, no such file exists.";
    (new BAlert("-title with dash", text.c_str(), "Okay"))->Go(nullptr);
    ASSERT_TRUE(monitor.WaitFor("int32 -1")) << monitor.Output();
    // dunst reads markup in bodies, so the text's own brackets and
    // ampersand go as entities and are shown as typed.
    EXPECT_NE(monitor.Output().find("member=Notify\n"
                                    "   string \"Velnor\"\n"
                                    "   uint32 0\n"
                                    "   string \"\"\n"
                                    "   string \"-title with dash\"\n"
                                    "   string \"Can't launch &lt;b&gt;x &amp; y&lt;/b&gt;, no "
                                    "such file exists.\"\n"
                                    "   array [\n"
                                    "      string \"button0\"\n"
                                    "      string \"Okay\"\n"
                                    "   ]\n"),
              std::string::npos)
        << monitor.Output();
    std::string history;
    ASSERT_TRUE(WaitUntil([&history] {
        history = NotificationService::History();
        return history.find("\"-title with dash\"") != std::string::npos;
    })) << history;
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);
}

// Without a bus, or with a bus where no service shows notifications, the
// notice is all there is, and nothing waits.
TEST_F(AlertTest, WithoutANotificationServiceTheNoticeIsAllThereIs) {
    (new BAlert("title", "no bus", "Okay"))->Go(nullptr);
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);
    if (!SessionPeers::SessionBus::Available())
        GTEST_SKIP() << "needs dbus-daemon (scripts/setup installs it)";
    SessionPeers::SessionBus bus;
    SessionPeers::BusMonitor monitor("org.freedesktop.Notifications");
    (new BAlert("title", "no service", "Okay", nullptr, nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT))
        ->Go(nullptr);
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);
    // The request is made, a stop alert's as critical, and nobody shows it.
    ASSERT_TRUE(monitor.WaitFor("variant             byte 2")) << monitor.Output();
}

} // namespace
