#include <DataIO.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(DataIOTest, MallocIOReadsWritesAndSeeks) {
    BMallocIO io;
    EXPECT_EQ(io.Write("hello", 5), 5);
    EXPECT_EQ(io.Position(), 5);
    EXPECT_EQ(io.WriteAt(8, "!", 1), 1); // leaves a zero-filled gap
    EXPECT_EQ(io.BufferLength(), 9u);
    off_t size = 0;
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 9);
    EXPECT_EQ(io.Position(), 5);

    char buffer[16] = {};
    EXPECT_EQ(io.Seek(1, SEEK_SET), 1);
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 8);
    EXPECT_EQ(std::string(buffer, 8), std::string("ello\0\0\0!", 8));
    EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(io.Seek(-2, SEEK_END), 7);
    EXPECT_EQ(io.Seek(-1, SEEK_CUR), 6);
    EXPECT_LT(io.Seek(-10, SEEK_CUR), 0);
    EXPECT_EQ(io.Position(), 6);

    EXPECT_EQ(io.SetSize(2), B_OK);
    EXPECT_EQ(io.ReadAt(0, buffer, sizeof(buffer)), 2);
    EXPECT_LT(io.SetSize(-1), 0);
}

TEST(DataIOTest, MemoryIOIsReadOnly) {
    const char bytes[] = "abcdef";
    BMemoryIO io(bytes, 6);
    char buffer[4];
    EXPECT_EQ(io.ReadAt(4, buffer, sizeof(buffer)), 2);
    EXPECT_EQ(io.ReadAt(6, buffer, sizeof(buffer)), 0);
    EXPECT_LT(io.ReadAt(-1, buffer, sizeof(buffer)), 0);
    EXPECT_EQ(io.Read(buffer, 3), 3);
    EXPECT_EQ(io.Position(), 3);
    EXPECT_LT(io.Write("x", 1), 0);
    EXPECT_LT(io.SetSize(1), 0);
    EXPECT_EQ(std::string(bytes), "abcdef");
    off_t size = 0;
    EXPECT_EQ(io.GetSize(&size), B_OK);
    EXPECT_EQ(size, 6);
}

TEST(DataIOTest, ReadExactlyNeedsEveryByte) {
    const char bytes[] = "abc";
    BMemoryIO io(bytes, 3);
    char buffer[4];
    EXPECT_EQ(io.ReadExactly(buffer, 2), B_OK);
    EXPECT_EQ(io.ReadExactly(buffer, 2), B_BAD_DATA);
    BMallocIO out;
    EXPECT_EQ(out.WriteExactly("xyz", 3), B_OK);
    EXPECT_EQ(out.BufferLength(), 3u);
    EXPECT_LT(io.WriteExactly("x", 1), 0);
}

} // namespace
