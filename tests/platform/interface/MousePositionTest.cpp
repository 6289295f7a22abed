#include <InterfaceDefs.h>

#include <InputServerLink.h>
#include <Message.h>
#include <Notices.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class RecordingLink : public BPrivate::InputServerLink {
public:
    void MovePointerTo(int32 x, int32 y) override { fMoves.emplace_back(x, y); }
    BRect ScreenFrame() const override { return BRect(0, 0, 1023, 767); }

    std::vector<std::pair<int32, int32>> fMoves;
};

TEST(MousePositionTest, GoesToTheInputServerOfThisProcess) {
    BPrivate::TakeRecordedNotices();
    RecordingLink link;
    BPrivate::SetInputServerLink(&link);
    set_mouse_position(10, -3);
    BPrivate::SetInputServerLink(nullptr);

    ASSERT_EQ(link.fMoves.size(), 1u);
    EXPECT_EQ(link.fMoves[0], std::make_pair(int32(10), int32(-3)));
    EXPECT_TRUE(BPrivate::TakeRecordedNotices().empty());
}

TEST(MousePositionTest, IsReportedWhereNoInputServerRuns) {
    BPrivate::TakeRecordedNotices();
    set_mouse_position(640, 480);

    const std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, static_cast<uint32>(B_NOTICE_POINTER_REQUEST));
    int32 x = 0, y = 0;
    EXPECT_EQ(notices[0].FindInt32("x", &x), B_OK);
    EXPECT_EQ(notices[0].FindInt32("y", &y), B_OK);
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 480);
}

} // namespace
