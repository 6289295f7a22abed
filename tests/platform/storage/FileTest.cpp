#include <File.h>

#include <Entry.h>

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(fRoot + "/text") << "hello world"; }

    TemporaryFolder fTemporary{"file"};
    const std::string fRoot = fTemporary.Path();
};

TEST_F(FileTest, ReadsAsAPositionIO) {
    BFile file((fRoot + "/text").c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    off_t size = 0;
    ASSERT_EQ(file.GetSize(&size), B_OK);
    EXPECT_EQ(size, 11);

    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(file.Position(), 5);
    EXPECT_EQ(file.ReadAt(6, buffer, sizeof(buffer)), 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Position(), 5);
    EXPECT_EQ(file.Seek(-2, SEEK_END), 9);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 2);
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
    // A read-only file refuses writes with an error, not a short count.
    EXPECT_LT(file.Write("x", 1), 0);

    BDataIO& stream = file;
    file.Seek(0, SEEK_SET);
    EXPECT_EQ(stream.ReadExactly(buffer, 11), B_OK);
    EXPECT_NE(stream.ReadExactly(buffer, 1), B_OK);
}

TEST_F(FileTest, OpenModes) {
    const std::string path = fRoot + "/new";
    EXPECT_EQ(BFile(path.c_str(), B_READ_ONLY).InitCheck(), B_ENTRY_NOT_FOUND);
    {
        BFile created(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
        ASSERT_EQ(created.InitCheck(), B_OK);
        EXPECT_EQ(created.Write("abc", 3), 3);
    }
    EXPECT_EQ(BFile(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS).InitCheck(),
              B_FILE_ERROR);
    {
        BFile appended(path.c_str(), B_WRITE_ONLY | B_OPEN_AT_END);
        EXPECT_EQ(appended.Write("de", 2), 2);
    }
    EXPECT_EQ(fs::file_size(path), 5u);
    {
        BFile erased(path.c_str(), B_READ_WRITE | B_ERASE_FILE);
        ASSERT_EQ(erased.InitCheck(), B_OK);
        EXPECT_EQ(erased.WriteAt(2, "z", 1), 1);
        EXPECT_EQ(erased.SetSize(4), B_OK);
    }
    EXPECT_EQ(fs::file_size(path), 4u);

    EXPECT_EQ(BFile(fRoot.c_str(), B_READ_ONLY).InitCheck(), B_IS_A_DIRECTORY);
    EXPECT_EQ(BFile(static_cast<const char*>(nullptr), B_READ_ONLY).InitCheck(), B_BAD_VALUE);
    BFile unset;
    char byte;
    EXPECT_EQ(unset.Read(&byte, 1), B_NO_INIT);
}

TEST_F(FileTest, OnlyRegularFilesOpenAndNothingElseHangsTheOpen) {
    const std::string fifo = fRoot + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoLink = fRoot + "/fifo-link";
    ASSERT_EQ(symlink(fifo.c_str(), fifoLink.c_str()), 0);
    const struct {
        std::string path;
        uint32 openMode;
        status_t status;
    } cases[] = {
        {fifo, B_READ_ONLY, B_BAD_TYPE},        {fifoLink, B_READ_ONLY, B_BAD_TYPE},
        {"/dev/null", B_READ_ONLY, B_BAD_TYPE}, {"/dev/null", B_WRITE_ONLY, B_BAD_TYPE},
        {fRoot, B_READ_ONLY, B_IS_A_DIRECTORY},
    };
    for (const auto& c : cases) {
        BFile file(c.path.c_str(), c.openMode);
        EXPECT_EQ(file.InitCheck(), c.status) << c.path;
        char byte;
        EXPECT_EQ(file.Read(&byte, 1), c.status) << c.path;
    }
}

TEST_F(FileTest, OpensThroughEntriesAndRefs) {
    BEntry entry((fRoot + "/text").c_str());
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    char buffer[5];
    BFile byEntry(&entry, B_READ_ONLY);
    EXPECT_EQ(byEntry.Read(buffer, 5), 5);
    BFile byRef(&ref, B_READ_ONLY);
    EXPECT_EQ(byRef.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

} // namespace
