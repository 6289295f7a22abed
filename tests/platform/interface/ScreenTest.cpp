#include <Screen.h>

#include <InputServerLink.h>

#include <gtest/gtest.h>

namespace {

class FixedFrameLink : public BPrivate::InputServerLink {
public:
    void MovePointerTo(int32, int32) override {}
    BRect ScreenFrame() const override { return BRect(0, 0, 1279, 1023); }
};

TEST(ScreenTest, MainScreenFollowsTheInputServerOfThisProcess) {
    EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));

    FixedFrameLink link;
    BPrivate::SetInputServerLink(&link);
    EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1279, 1023));
    BPrivate::SetInputServerLink(nullptr);

    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1023, 767));
}

TEST(ScreenTest, OnlyTheMainScreenExists) {
    BScreen other(screen_id{1});
    EXPECT_EQ(other.InitCheck(), B_BAD_VALUE);
    EXPECT_FALSE(other.Frame().IsValid());
}

} // namespace
