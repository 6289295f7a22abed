#include <List.h>

#include <gtest/gtest.h>

namespace {

int gItems[4];

TEST(ListTest, ItemsInOrderAndNullOutsideTheRange) {
    BList list(20);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.ItemAt(0), nullptr);
    for (int& item : gItems)
        EXPECT_TRUE(list.AddItem(&item));
    EXPECT_EQ(list.CountItems(), 4);
    EXPECT_EQ(list.ItemAt(2), &gItems[2]);
    EXPECT_EQ(list.ItemAt(4), nullptr);
    EXPECT_EQ(list.ItemAt(-1), nullptr);
    EXPECT_EQ(list.FirstItem(), &gItems[0]);
    EXPECT_EQ(list.LastItem(), &gItems[3]);
    EXPECT_EQ(list.IndexOf(&gItems[3]), 3);

    EXPECT_TRUE(list.AddItem(nullptr, 1));
    EXPECT_FALSE(list.AddItem(nullptr, 9));
    EXPECT_EQ(list.ItemAt(1), nullptr);
    EXPECT_EQ(list.ItemAt(2), &gItems[1]);
    EXPECT_EQ(list.RemoveItem(1), nullptr);
    EXPECT_TRUE(list.RemoveItem(&gItems[0]));
    EXPECT_FALSE(list.RemoveItem(&gItems[0]));
    EXPECT_EQ(list.RemoveItem(7), nullptr);
    EXPECT_EQ(list.CountItems(), 3);
    EXPECT_FALSE(list.HasItem(&gItems[0]));

    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
    EXPECT_EQ(list.LastItem(), nullptr);
}

TEST(ListTest, CopiesShareThePointersNotTheList) {
    BList list;
    list.AddItem(&gItems[0]);
    list.AddItem(&gItems[1]);
    BList copy;
    copy.AddItem(&gItems[3]);
    copy = list;
    list.AddItem(&gItems[2]);
    EXPECT_EQ(copy.CountItems(), 2);
    EXPECT_EQ(copy.ItemAt(1), &gItems[1]);

    EXPECT_TRUE(copy.AddList(&copy));
    EXPECT_EQ(copy.CountItems(), 4);
    EXPECT_EQ(copy.ItemAt(3), &gItems[1]);
    EXPECT_FALSE(copy.AddList(nullptr));
}

} // namespace
