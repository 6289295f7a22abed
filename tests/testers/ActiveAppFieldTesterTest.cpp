// The focused-application tester as an archive and in trees of modifier
// testers, with no desktop to ask. tests/filter/FocusedAppConditionTest.cpp
// runs it against real display servers.
#include <ActiveAppFieldTester.h>
#include <BitFieldTesters.h>

#include <InterfaceDefs.h>
#include <Message.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

class ActiveAppFieldTesterTest : public ::testing::Test {
protected:
    ActiveAppFieldTesterTest() {
        // No desktop: the roster knows no focused application.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        RegisterBitFieldTesters();
    }
};

BMessage ArchiveOf(const BitFieldTester& tester) {
    BMessage archive;
    EXPECT_EQ(tester.Archive(&archive, true), B_OK);
    return archive;
}

TEST_F(ActiveAppFieldTesterTest, ArchivesItsAppsAndIsRebuiltByNameInsideATree) {
    auto tree = std::make_unique<MinMatchFieldTester>(2, true);
    tree->AddSlave(new HasBitsFieldTester(B_CONTROL_KEY, 0));
    tree->AddSlave(new NotFieldTester(new ActiveAppFieldTester({"firefox", "My App"})));
    BMessage archive = ArchiveOf(*tree);

    BMessage notArchive;
    BMessage appArchive;
    ASSERT_EQ(archive.FindMessage("mSlave", 1, &notArchive), B_OK);
    ASSERT_EQ(notArchive.FindMessage("nSlave", &appArchive), B_OK);
    const char* value = nullptr;
    EXPECT_EQ(appArchive.FindString("class", &value), B_OK);
    EXPECT_STREQ(value, "ActiveAppFieldTester");
    EXPECT_EQ(appArchive.FindString("apps", 0, &value), B_OK);
    EXPECT_STREQ(value, "firefox");
    EXPECT_EQ(appArchive.FindString("apps", 1, &value), B_OK);
    EXPECT_STREQ(value, "My App");

    std::unique_ptr<BArchivable> rebuilt(instantiate_object(&archive));
    auto* tester = dynamic_cast<BitFieldTester*>(rebuilt.get());
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(ArchiveOf(*tester), archive);
    // Nothing has the focus, so "not firefox" holds and only the modifiers
    // decide.
    EXPECT_TRUE(tester->isMatching(B_CONTROL_KEY));
    EXPECT_FALSE(tester->isMatching(B_SHIFT_KEY));
}

TEST_F(ActiveAppFieldTesterTest, HoldsForNoApplicationWhileTheRosterKnowsNone) {
    app_info info;
    EXPECT_EQ(be_roster->GetActiveAppInfo(nullptr), B_BAD_VALUE);
    EXPECT_EQ(be_roster->GetActiveAppInfo(&info), B_ERROR);
    ActiveAppFieldTester tester({"firefox"});
    for (const uint32 modifiers : {0u, uint32(B_CONTROL_KEY), 0xffffffffu})
        EXPECT_FALSE(tester.isMatching(modifiers));
    EXPECT_FALSE(ActiveAppFieldTester(std::vector<std::string>()).isMatching(0));
}

TEST_F(ActiveAppFieldTesterTest, AnArchiveWithoutAppsSaysSoAndNeverHolds) {
    BMessage archive;
    archive.AddString("class", "ActiveAppFieldTester");
    ::testing::internal::CaptureStdout();
    std::unique_ptr<BArchivable> object(instantiate_object(&archive));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ActiveAppFieldTester: Error, no apps!\n");
    auto* tester = dynamic_cast<ActiveAppFieldTester*>(object.get());
    ASSERT_NE(tester, nullptr);
    EXPECT_TRUE(tester->Apps().empty());
    EXPECT_FALSE(tester->isMatching(0));

    BMessage other;
    other.AddString("class", "HasBitsFieldTester");
    EXPECT_EQ(ActiveAppFieldTester::Instantiate(&other), nullptr);
}

} // namespace
