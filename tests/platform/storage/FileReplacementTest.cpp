#include <FileReplacement.h>

#include <Errors.h>

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t CountEntries(const std::string& folder) {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class FileReplacementTest : public ::testing::Test {
protected:
    TemporaryFolder fFolder{"replace"};
};

TEST_F(FileReplacementTest, AnExistingFileIsReplacedByANewNodeWithItsPermissions) {
    const std::string path = fFolder.Path("settings");
    std::ofstream(path) << "old contents, longer than the new";
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    std::string error;
    ASSERT_EQ(BPrivate::ReplaceFile(path.c_str(), std::string("new\0bytes", 9), &error), B_OK)
        << error;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(Contents(path), std::string("new\0bytes", 9));
    EXPECT_EQ(CountEntries(fFolder.Path()), 1u);
}

TEST_F(FileReplacementTest, ALinkIsKeptAndItsTargetReplaced) {
    fs::create_directory(fFolder.Path("dotfiles"));
    const std::string target = fFolder.Path("dotfiles/settings");
    std::ofstream(target) << "old";
    const std::string link = fFolder.Path("settings");
    fs::create_symlink("dotfiles/settings", link);

    std::string error;
    ASSERT_EQ(BPrivate::ReplaceFile(link.c_str(), "new", &error), B_OK) << error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(CountEntries(fFolder.Path("dotfiles")), 1u);
}

TEST_F(FileReplacementTest, WhatCannotBeReplacedIsLeftAsItWasWithNothingBeside) {
    const std::string readOnly = fFolder.Path("read-only");
    fs::create_directory(readOnly);
    std::ofstream(readOnly + "/settings") << "old";
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    fs::create_directory(fFolder.Path("folder"));
    fs::create_symlink("nowhere", fFolder.Path("dangling"));
    const bool root = geteuid() == 0;

    const struct {
        std::string path;
        status_t status;
        std::string error;
    } cases[] = {
        {fFolder.Path("folder"), B_BAD_TYPE, "is not a regular file"},
        {fFolder.Path("dangling"), B_ENTRY_NOT_FOUND, "is a symbolic link to nothing"},
        {fFolder.Path("missing/settings"), B_ENTRY_NOT_FOUND, "folder it goes in does not exist"},
        {readOnly + "/settings", B_PERMISSION_DENIED, "cannot write beside"},
    };
    for (const auto& c : cases) {
        if (root && c.status == B_PERMISSION_DENIED)
            continue;
        std::string error;
        EXPECT_EQ(BPrivate::ReplaceFile(c.path.c_str(), "new", &error), c.status) << c.path;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    EXPECT_EQ(Contents(readOnly + "/settings"), "old");
    EXPECT_EQ(CountEntries(readOnly), 1u);
    EXPECT_EQ(CountEntries(fFolder.Path()), 3u);
    chmod(readOnly.c_str(), 0755);
}

} // namespace
