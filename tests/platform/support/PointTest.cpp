#include <Point.h>
#include <Rect.h>

#include <gtest/gtest.h>

namespace {

TEST(PointTest, ConstrainToClampsIntoTheRectangle) {
    const BRect screen(0, 0, 1023, 767);
    struct Row {
        BPoint in, out;
    } rows[] = {
        {{10, 20}, {10, 20}},       {{-5, 20}, {0, 20}},       {{2000, 20}, {1023, 20}},
        {{10, -1}, {10, 0}},        {{10, 900}, {10, 767}},    {{-9, 9999}, {0, 767}},
        {{1023, 767}, {1023, 767}}, {{1023.5f, 0}, {1023, 0}},
    };
    for (const Row& row : rows) {
        BPoint p = row.in;
        p.ConstrainTo(screen);
        EXPECT_EQ(p, row.out) << row.in.x << "," << row.in.y;
    }
}

TEST(PointTest, Arithmetic) {
    BPoint p(1, 2);
    p += BPoint(10, -20);
    EXPECT_EQ(p, BPoint(11, -18));
    p -= BPoint(1, 2);
    EXPECT_EQ(p, BPoint(10, -20));
    EXPECT_EQ(BRect(0, 0, 1023, 767).Width(), 1023);
    EXPECT_EQ(BRect(0, 0, 1023, 767).Height(), 767);
}

} // namespace
