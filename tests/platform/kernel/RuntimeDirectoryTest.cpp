// The runtime folder is used only when nobody else can get into it.
#include <RuntimeDirectory.h>

#include "../../support/TemporaryFolder.h"
#include "PeerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RuntimeFolderTest : public testing::Test {
protected:
    std::string Path(const char* leaf) const { return fBase.Path(leaf); }

    TemporaryFolder fBase{"folder-test"};
};

TEST_F(RuntimeFolderTest, CreatesAPrivateFolder) {
    mode_t previous = umask(0);
    status_t status = BPrivate::PrepareRuntimeFolder(Path("fresh").c_str());
    umask(previous);
    ASSERT_EQ(status, B_OK);
    struct stat info;
    ASSERT_EQ(lstat(Path("fresh").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Once there and sound, it is accepted again.
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder(Path("fresh").c_str()), B_OK);
}

TEST_F(RuntimeFolderTest, RefusesFoldersOthersCanReach) {
    ASSERT_EQ(mkdir(Path("sound").c_str(), 0700), 0);
    struct Case {
        const char* leaf;
        mode_t mode;
        status_t expected;
    };
    const Case cases[] = {
        {"group-readable", 0750, B_PERMISSION_DENIED},
        {"world-readable", 0755, B_PERMISSION_DENIED},
        {"group-writable", 0770, B_PERMISSION_DENIED},
        {"other-searchable", 0701, B_PERMISSION_DENIED},
    };
    for (const Case& row : cases) {
        ASSERT_EQ(mkdir(Path(row.leaf).c_str(), 0700), 0);
        ASSERT_EQ(chmod(Path(row.leaf).c_str(), row.mode), 0);
        EXPECT_EQ(BPrivate::PrepareRuntimeFolder(Path(row.leaf).c_str()), row.expected) << row.leaf;
    }
    ASSERT_EQ(symlink(Path("sound").c_str(), Path("link").c_str()), 0);
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder(Path("link").c_str()), B_NOT_A_DIRECTORY);
    int file = open(Path("file").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    close(file);
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder(Path("file").c_str()), B_NOT_A_DIRECTORY);
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder(""), B_BAD_VALUE);
}

TEST_F(RuntimeFolderTest, RefusesAFolderWhereStrangersCouldSwapIt) {
    struct Case {
        const char* above;
        mode_t mode;
        status_t expected;
    };
    const Case cases[] = {
        {"shared", 0777, B_PERMISSION_DENIED},
        {"other-writable", 0703, B_PERMISSION_DENIED},
        {"sticky", 01777, B_OK},
        {"private", 0700, B_OK},
    };
    for (const Case& row : cases) {
        std::string above = Path(row.above);
        ASSERT_EQ(mkdir(above.c_str(), 0700), 0);
        ASSERT_EQ(mkdir((above + "/inner").c_str(), 0700), 0);
        ASSERT_EQ(chmod(above.c_str(), row.mode), 0);
        // In such a folder, and anywhere below it.
        EXPECT_EQ(BPrivate::PrepareRuntimeFolder((above + "/velnor").c_str()), row.expected)
            << row.above;
        EXPECT_EQ(BPrivate::PrepareRuntimeFolder((above + "/inner/velnor").c_str()), row.expected)
            << row.above << "/inner";
    }
    // A link on the way could be pointed elsewhere later.
    ASSERT_EQ(symlink(Path("private").c_str(), Path("link-above").c_str()), 0);
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder((Path("link-above") + "/other").c_str()),
              B_PERMISSION_DENIED);
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder("relative/velnor"), B_BAD_VALUE);
}

TEST_F(RuntimeFolderTest, RefusesAFolderOfAnotherUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a folder away";
    ASSERT_EQ(mkdir(Path("theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown(Path("theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(BPrivate::PrepareRuntimeFolder(Path("theirs").c_str()), B_PERMISSION_DENIED);
}

TEST(RuntimeDirectoryTest, LivesInTheUsersRuntimeFolderAndHandsOutSubfolders) {
    const char* base = getenv("XDG_RUNTIME_DIR");
    if (base == nullptr || base[0] != '/')
        GTEST_SKIP() << "runs with XDG_RUNTIME_DIR set";
    BString path;
    ASSERT_EQ(BPrivate::GetRuntimeDirectory(&path), B_OK);
    std::string expected = std::filesystem::canonical(base).string() + "/velnor";
    EXPECT_EQ(std::string(path.String()), expected);

    BString sub;
    ASSERT_EQ(BPrivate::GetRuntimeSubdirectory("apps", &sub), B_OK);
    EXPECT_EQ(std::string(sub.String()), expected + "/apps");
    const char* badLeaves[] = {"", "..", ".", "a/b"};
    for (const char* leaf : badLeaves)
        EXPECT_EQ(BPrivate::GetRuntimeSubdirectory(leaf, &sub), B_BAD_VALUE) << leaf;

    // A subfolder is judged on its own each time, even with the folders
    // above it trusted: a link in its place, or one open to others, is
    // refused.
    ASSERT_EQ(symlink((expected + "/apps").c_str(), (expected + "/linked").c_str()), 0);
    ASSERT_EQ(mkdir((expected + "/open").c_str(), 0700), 0);
    ASSERT_EQ(chmod((expected + "/open").c_str(), 0755), 0);
    EXPECT_EQ(BPrivate::GetRuntimeSubdirectory("linked", &sub), B_NOT_A_DIRECTORY);
    EXPECT_EQ(BPrivate::GetRuntimeSubdirectory("open", &sub), B_PERMISSION_DENIED);
}

TEST_F(RuntimeFolderTest, WithoutXdgRuntimeDirTheFolderIsInTheHomeFolder) {
    struct Case {
        const char* home;
        mode_t mode;
        bool refused;
    };
    const Case cases[] = {
        {"home", 0700, false},
        {"shared-home", 0777, true},
    };
    for (const Case& row : cases) {
        std::string home = Path(row.home);
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(chmod(home.c_str(), row.mode), 0);
        std::vector<std::string> environment = {"HOME=" + home};
        PeerProcess peer({"runtime"}, &environment);
        std::string line = peer.ReadLine();
        EXPECT_EQ(peer.Finish(), 0);
        if (row.refused) {
            EXPECT_EQ(line, "refused B_PERMISSION_DENIED") << row.home;
            continue;
        }
        EXPECT_EQ(line.rfind(home + "/.velnor/runtime-", 0), 0u) << line;
        struct stat info;
        ASSERT_EQ(lstat(line.c_str(), &info), 0) << line;
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(lstat((home + "/.velnor").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

} // namespace
