#include <BootPaths.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(BootPathsTest, MapsThePlatformFolders) {
    setenv("HOME", "/tmp/someone", 1);
    setenv("XDG_CONFIG_HOME", "/tmp/someone-config", 1);
    const std::string system = BPrivate::SystemFolder();

    const struct {
        const char* path;
        std::string mapped;
    } rows[] = {
        {"/boot/home", "/tmp/someone"},
        {"/boot/home/notes.txt", "/tmp/someone/notes.txt"},
        {"/boot/home/config/settings/velnor_settings", "/tmp/someone-config/velnor_settings"},
        {"/boot/home/config/settings", "/tmp/someone-config"},
        {"/boot/home/config/settingsx", "/tmp/someone/config/settingsx"},
        {"/boot/homework", "/boot/homework"},
        {"/boot/beos/system/Tracker", system + "/Tracker"},
        {"/boot/apps/Editor", "/boot/apps/Editor"},
        {"/usr/bin/env", "/usr/bin/env"},
        {"relative/file", "relative/file"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(BPrivate::MapBootPath(row.path), row.mapped) << row.path;
}

TEST(BootPathsTest, ConfigFolderFallsBackToDotConfig) {
    setenv("HOME", "/tmp/someone", 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(BPrivate::MapBootPath("/boot/home/config/settings/x"), "/tmp/someone/.config/x");
    // A relative XDG_CONFIG_HOME is not a valid setting.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(BPrivate::MapBootPath("/boot/home/config/settings/x"), "/tmp/someone/.config/x");
}

TEST(BootPathsTest, SystemFolderLiesBesideThePlatformLibrary) {
    const char* build = std::getenv("VELNOR_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    char* real = realpath((std::string(build) + "/platform").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(BPrivate::SystemFolder(), std::string(real) + "/system");
    std::free(real);
}

} // namespace
