// The key name tables are process-wide, so their state before the first
// InitKeyIndices needs a program of its own.
#include <KeyInfos.h>

#include <gtest/gtest.h>

namespace {

TEST(KeyInfosUninitializedTest, NoKeyHasANameOrTextBeforeTheTablesAreBuilt) {
    for (int keyCode = 0; keyCode < GetNumKeyIndices(); keyCode++) {
        EXPECT_EQ(GetKeyName(static_cast<uint8>(keyCode)), nullptr) << keyCode;
        EXPECT_STREQ(GetKeyUTF8(static_cast<uint8>(keyCode)), "") << keyCode;
    }
    EXPECT_EQ(FindKeyCode("Tab"), 0);
    EXPECT_EQ(FindKeyCode("A"), 0);
}

} // namespace
