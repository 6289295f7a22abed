// `cmake --install` into a prefix of the test's own, then the installed
// programs run from there as a user runs them: the input server finds the
// add-on and the platform library without help, the message tool writes the
// settings, the folder viewer is where the platform looks for it.
#include "../input_server/ChildProcess.h"
#include "../support/ProgramRun.h"
#include "../support/TemporaryFolder.h"

#include <MapSync.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are looked for where a user without XDG_CONFIG_HOME
        // keeps them.
        setenv("HOME", fHome.Path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        ProgramRun installed = RunProgram(
            {CMAKE_COMMAND, "--install", std::getenv("VELNOR_BUILD_DIR"), "--prefix", Prefix()});
        ASSERT_EQ(installed.status, 0) << installed.output << installed.errors;
    }

    std::string Prefix() const { return fPrefix.Path(); }
    std::string Program(const std::string& name) const { return Prefix() + "/bin/" + name; }

    TemporaryFolder fPrefix{"install-prefix"};
    TemporaryFolder fHome{"install-home"};
};

TEST_F(InstallTest, TheInstalledInputServerLoadsTheInstalledAddOnAndItsBindings) {
    std::string config = fHome.Path(".config");
    std::filesystem::create_directory(config);
    ProgramRun written =
        RunProgram({Program("velnor-message"), "write", config + "/velnor_settings"},
                   Contents(FIXTURES "/first-binding.json"));
    ASSERT_EQ(written.status, 0) << written.errors;

    ChildProcess server({Program("input_server")});
    std::string error;
    ASSERT_TRUE(SyncWithMap(&error)) << error << server.Errors();
    server.Write("down LeftControl\ntap Tab\nup LeftControl\n");
    ASSERT_EQ(server.Finish(), 0) << server.Errors();
    EXPECT_NE(server.Output().find("{\"notice\":{\"what\":\"BEEP\""), std::string::npos)
        << server.Output() << server.Errors();
    EXPECT_EQ(server.Errors().find("no VelnorCatcher add-on"), std::string::npos)
        << server.Errors();
}

TEST_F(InstallTest, EveryProgramRunsFromThePrefixAndTheDocsAreThere) {
    for (const char* name :
         {"input_server", "velnor-message", "velnor-settings", "velnor-app", "dovelnor"}) {
        ProgramRun help = RunProgram({Program(name), "--help"});
        EXPECT_EQ(help.status, 0) << name << ": " << help.errors;
        EXPECT_FALSE(help.output.empty()) << name;
    }
    // The platform runs its folder viewer from the system folder beside its
    // library; the viewer reports what it was asked to show.
    ProgramRun shown = RunProgram({Prefix() + "/" PRIVATE_DIR "/system/Tracker", fHome.Path()});
    EXPECT_EQ(shown.status, 0) << shown.errors;
    EXPECT_NE(shown.output.find(fHome.Path()), std::string::npos) << shown.output;

    for (const char* doc : {"README.md", "docs/event-script.md", "docs/settings-file.md"})
        EXPECT_TRUE(std::filesystem::is_regular_file(Prefix() + "/share/doc/velnor/" + doc)) << doc;

    // A desktop's udev rule, and a user unit that starts the program of
    // this prefix.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(Prefix() + "/lib/udev/rules.d/60-velnor-uinput.rules"));
    std::string unit = Contents(Prefix() + "/share/systemd/user/velnor-input-server.service");
    EXPECT_NE(unit.find("\nExecStart=" + Program("input_server") + " --grab "), std::string::npos)
        << unit;
}

// The installed settings tool carries the platform in itself and finds the
// platform's key map module in the private folder: the French layout read
// through it has keys for é and €, where the built-in US map that a
// missing module leaves has none.
TEST_F(InstallTest, TheInstalledSettingsToolReadsTheLayoutThroughTheInstalledModule) {
    const std::string bindings = fHome.Path("bindings");
    std::ofstream(bindings) << "F1 always = *InsertString \u00e9\u20ac\n";
    setenv("XKB_DEFAULT_LAYOUT", "fr", 1);
    ProgramRun checked = RunProgram({Program("velnor-settings"), "check", bindings});
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    EXPECT_EQ(checked.status, 0) << checked.errors;
    EXPECT_EQ(checked.errors, "");
}

// A library of the same name in the current folder is never taken for the
// real one: the build tree's programs look only where their libraries are.
TEST(BuildTreeTest, NoProgramLooksForItsLibrariesInTheCurrentFolder) {
    TemporaryFolder current{"current-folder"};
    for (const char* library : {"libstdc++.so.6", "libc.so.6", "libplatform.so"})
        std::ofstream(current.Path(library)) << "not a library";
    const std::string build = std::getenv("VELNOR_BUILD_DIR");
    for (const std::string& program :
         {build + "/bin/input_server", build + "/bin/velnor-message",
          build + "/bin/velnor-settings", build + "/bin/velnor-app", build + "/bin/dovelnor"}) {
        ProgramRun help = RunProgram(
            {"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" --help", "sh", current.Path(), program});
        EXPECT_EQ(help.status, 0) << program << ": " << help.errors;
    }
}

} // namespace
