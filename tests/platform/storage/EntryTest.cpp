#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A real folder with a file, a subfolder, links to both, a dangling link and
// a link loop.
class EntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(fRoot + "/folder with space");
        Write(fRoot + "/file", "data");
        fs::create_symlink(fRoot + "/file", fRoot + "/file-link");
        fs::create_symlink("folder with space", fRoot + "/folder-link");
        fs::create_symlink(fRoot + "/missing", fRoot + "/dangling");
        fs::create_symlink(fRoot + "/loop-b", fRoot + "/loop-a");
        fs::create_symlink(fRoot + "/loop-a", fRoot + "/loop-b");
        char* cwd = getcwd(nullptr, 0);
        fOldCwd = cwd;
        std::free(cwd);
    }
    void TearDown() override { ASSERT_EQ(chdir(fOldCwd.c_str()), 0); }

    static void Write(const std::string& path, const std::string& text) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }

    TemporaryFolder fTemporary{"entry"};
    const std::string fRoot = fTemporary.Path();
    std::string fOldCwd;
};

TEST_F(EntryTest, InitialisesAndResolvesPaths) {
    const struct {
        std::string path;
        bool traverse;
        status_t status;
        bool exists;
        std::string resolved;
    } rows[] = {
        {fRoot + "/file", false, B_OK, true, fRoot + "/file"},
        {fRoot + "/file-link", false, B_OK, true, fRoot + "/file-link"},
        {fRoot + "/file-link", true, B_OK, true, fRoot + "/file"},
        {fRoot + "/folder-link", true, B_OK, true, fRoot + "/folder with space"},
        {fRoot + "/folder-link/", false, B_OK, true, fRoot + "/folder-link"},
        {fRoot + "/missing", true, B_OK, false, fRoot + "/missing"},
        {fRoot + "/dangling", false, B_OK, true, fRoot + "/dangling"},
        {fRoot + "/dangling", true, B_ENTRY_NOT_FOUND, false, ""},
        {fRoot + "/loop-a", true, B_LINK_LIMIT, false, ""},
        {fRoot + "/no-folder/missing", false, B_ENTRY_NOT_FOUND, false, ""},
        {fRoot + "/file/below", false, B_NOT_A_DIRECTORY, false, ""},
        {fRoot + "/" + std::string(300, 'x'), false, B_NAME_TOO_LONG, false, ""},
        {"", false, B_BAD_VALUE, false, ""},
    };
    for (const auto& row : rows) {
        BEntry entry(row.path.c_str(), row.traverse);
        EXPECT_EQ(entry.InitCheck(), row.status) << row.path;
        EXPECT_EQ(entry.Exists(), row.exists) << row.path;
        if (row.status == B_OK) {
            EXPECT_EQ(std::string(entry.Path()), row.resolved) << row.path;
        }
    }
    EXPECT_EQ(BEntry(static_cast<const char*>(nullptr)).InitCheck(), B_BAD_VALUE);
}

TEST_F(EntryTest, RelativePathsAndBootHomeResolve) {
    ASSERT_EQ(chdir(fRoot.c_str()), 0);
    BEntry relative("folder with space/../file");
    ASSERT_EQ(relative.InitCheck(), B_OK);
    EXPECT_EQ(std::string(relative.Path()), fRoot + "/file");

    setenv("HOME", fRoot.c_str(), 1);
    BEntry home("/boot/home/file", true);
    EXPECT_TRUE(home.Exists());
    EXPECT_EQ(std::string(home.Path()), fRoot + "/file");
}

TEST_F(EntryTest, RefsAndNodeRefsNameTheNode) {
    BEntry file((fRoot + "/file").c_str());
    BEntry link((fRoot + "/file-link").c_str(), true);
    BEntry linkItself((fRoot + "/file-link").c_str());

    entry_ref fileRef, linkRef;
    ASSERT_EQ(file.GetRef(&fileRef), B_OK);
    ASSERT_EQ(link.GetRef(&linkRef), B_OK);
    EXPECT_EQ(fileRef, linkRef);
    EXPECT_STREQ(fileRef.name, "file");
    EXPECT_EQ(std::string(fileRef.path), fRoot + "/file");

    BEntry fromRef(&fileRef);
    EXPECT_EQ(std::string(fromRef.Path()), fRoot + "/file");
    entry_ref copy = fileRef;
    EXPECT_EQ(copy, fileRef);
    EXPECT_NE(copy.name, fileRef.name);

    node_ref fileNode, linkNode, linkItselfNode;
    ASSERT_EQ(file.GetNodeRef(&fileNode), B_OK);
    ASSERT_EQ(link.GetNodeRef(&linkNode), B_OK);
    ASSERT_EQ(linkItself.GetNodeRef(&linkItselfNode), B_OK);
    struct stat info;
    ASSERT_EQ(stat((fRoot + "/file").c_str(), &info), 0);
    EXPECT_EQ(fileNode, node_ref(info.st_dev, info.st_ino));
    EXPECT_EQ(linkNode, fileNode);
    EXPECT_NE(linkItselfNode, fileNode);

    node_ref missing;
    EXPECT_EQ(BEntry((fRoot + "/missing").c_str()).GetNodeRef(&missing), B_ENTRY_NOT_FOUND);
    entry_ref none;
    EXPECT_EQ(BEntry((fRoot + "/no-folder/x").c_str()).GetRef(&none), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, DirectoryIsOnlyForFolders) {
    const struct {
        std::string path;
        bool traverse;
        status_t status;
    } rows[] = {
        {fRoot, false, B_OK},
        {fRoot + "/folder with space", false, B_OK},
        {fRoot + "/folder-link", true, B_OK},
        {fRoot + "/folder-link", false, B_OK},
        {fRoot + "/file", true, B_NOT_A_DIRECTORY},
        {fRoot + "/file-link", true, B_NOT_A_DIRECTORY},
        {fRoot + "/missing", true, B_ENTRY_NOT_FOUND},
        {fRoot + "/dangling", false, B_ENTRY_NOT_FOUND},
    };
    for (const auto& row : rows) {
        BEntry entry(row.path.c_str(), row.traverse);
        BDirectory folder(&entry);
        EXPECT_EQ(folder.InitCheck(), row.status) << row.path;
    }
    EXPECT_EQ(BDirectory(static_cast<const BEntry*>(nullptr)).InitCheck(), B_BAD_VALUE);
}

TEST_F(EntryTest, PathIsAbsoluteAndNormalised) {
    const struct {
        const char* path;
        const char* leaf;
        const char* expected;
        const char* expectedLeaf;
    } rows[] = {
        {"/a/b/../c/./d//", nullptr, "/a/c/d", "d"},
        {"/a", "b/c", "/a/b/c", "c"},
        {"/..", nullptr, "/", ""},
        {"/", nullptr, "/", ""},
    };
    for (const auto& row : rows) {
        BPath path(row.path, row.leaf);
        ASSERT_EQ(path.InitCheck(), B_OK) << row.path;
        EXPECT_STREQ(path.Path(), row.expected);
        EXPECT_STREQ(path.Leaf(), row.expectedLeaf);
    }
    EXPECT_EQ(BPath("/a", "/b").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath(static_cast<const char*>(nullptr)).Path(), nullptr);

    BPath parent;
    ASSERT_EQ(BPath("/a/b").GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/a");
    EXPECT_EQ(BPath("/").GetParent(&parent), B_ENTRY_NOT_FOUND);

    BEntry entry((fRoot + "/file-link").c_str(), true);
    BPath fromEntry;
    ASSERT_EQ(entry.GetPath(&fromEntry), B_OK);
    EXPECT_EQ(std::string(fromEntry.Path()), fRoot + "/file");
}

} // namespace
