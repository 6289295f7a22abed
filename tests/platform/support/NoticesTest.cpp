#include <Beep.h>
#include <Notices.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(NoticesTest, BeepReportsOneNotice) {
    BPrivate::TakeRecordedNotices();
    EXPECT_EQ(beep(), B_OK);
    std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, uint32(B_NOTICE_BEEP));
    EXPECT_TRUE(BPrivate::TakeRecordedNotices().empty());
}

TEST(NoticesTest, HookReceivesNoticesInsteadOfTheRecord) {
    BPrivate::TakeRecordedNotices();
    std::vector<BMessage> seen;
    BPrivate::SetNoticeHook(
        [](const BMessage& notice, void* cookie) {
            static_cast<std::vector<BMessage>*>(cookie)->push_back(notice);
        },
        &seen);
    BMessage alert(B_NOTICE_ALERT);
    alert.AddString("title", "T");
    BPrivate::ReportNotice(alert);
    beep();
    BPrivate::SetNoticeHook(nullptr, nullptr);
    beep();

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], alert);
    EXPECT_EQ(seen[1].what, uint32(B_NOTICE_BEEP));
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 1u);
}

TEST(NoticesTest, RecordKeepsTheNewestTenThousand) {
    BPrivate::TakeRecordedNotices();
    for (int32 i = 0; i < 10005; i++) {
        BMessage notice(B_NOTICE_LAUNCH);
        notice.AddInt32("pid", i);
        BPrivate::ReportNotice(notice);
    }
    std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 10000u);
    int32 first = -1, last = -1;
    notices.front().FindInt32("pid", &first);
    notices.back().FindInt32("pid", &last);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(last, 10004);
}

TEST(NoticesTest, ReportingFromManyThreadsLosesNothing) {
    BPrivate::TakeRecordedNotices();
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int t = 0; t < 4; t++)
        threads.emplace_back([] {
            for (int i = 0; i < 500; i++)
                beep();
        });
    threads.emplace_back([&taken] {
        for (int i = 0; i < 100; i++)
            taken += static_cast<int>(BPrivate::TakeRecordedNotices().size());
    });
    for (auto& thread : threads)
        thread.join();
    taken += static_cast<int>(BPrivate::TakeRecordedNotices().size());
    EXPECT_EQ(taken.load(), 2000);
}

} // namespace
