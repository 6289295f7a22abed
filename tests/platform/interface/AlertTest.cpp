#include <Alert.h>

#include <Message.h>
#include <Notices.h>

#include "../app/ArgvRecord.h"

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A desktop whose notify-send is the argv-recorder, so that the test sees
// exactly what an alert asks the desktop to show.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_symlink(ArgvRecord::RecorderPath(), fRoot + "/notify-send");
        fRecord = fRoot + "/record";
        const char* path = std::getenv("PATH");
        fOldPath = path != nullptr ? path : "";
        setenv("PATH", (fRoot + ":" + fOldPath).c_str(), 1);
        setenv("VELNOR_ARGV_RECORD", fRecord.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        BPrivate::TakeRecordedNotices();
    }
    void TearDown() override {
        setenv("PATH", fOldPath.c_str(), 1);
        unsetenv("VELNOR_ARGV_RECORD");
        unsetenv("DISPLAY");
    }

    TemporaryFolder fTemporary{"alert"};
    const std::string fRoot = fTemporary.Path();
    std::string fRecord;
    std::string fOldPath;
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

TEST_F(AlertTest, ShowsADesktopNotificationWhenADisplayIsSet) {
    setenv("DISPLAY", ":99", 1);
    (new BAlert("-title with dash", "text; with $shell `chars`", "Okay"))->Go(nullptr);

    const auto args = ArgvRecord::WaitFor(fRecord);
    ASSERT_TRUE(args.has_value());
    const std::vector<std::string> expected = {"notify-send", "--urgency=normal", "--",
                                               "-title with dash", "text; with $shell `chars`"};
    EXPECT_EQ(std::vector<std::string>(args->begin() + 1, args->end()),
              std::vector<std::string>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(fs::path((*args)[0]).filename(), "notify-send");
}

TEST_F(AlertTest, ShowsNoNotificationWithoutADisplay) {
    (new BAlert("title", "text", "Okay"))->Go(nullptr);
    EXPECT_FALSE(ArgvRecord::WaitFor(fRecord, std::chrono::milliseconds(300)).has_value());
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);
}

} // namespace
