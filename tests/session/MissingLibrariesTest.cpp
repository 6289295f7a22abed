// A session without the desktop's libraries (libsystemd, libxcb,
// libcanberra): stand-ins that cannot be loaded come first on the library
// path. Hotkeys still launch, alert and beep, with their notice lines, and
// nothing fails for what is missing.
#include "../support/SessionPeers.h"
#include "../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace SessionPeers;

std::string Contents(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(MissingLibrariesTest, LaunchesAlertsAndBeepsGoOnWithoutTheDesktopsLibraries) {
    TemporaryFolder folder("missing-libraries");
    for (const char* library : {"libsystemd.so.0", "libxcb.so.1", "libcanberra.so.0"})
        std::ofstream(folder.Path(library)) << "not a library\n";
    const std::string record = folder.Path("launched");
    std::ofstream(folder.Path("bindings"))
        << "F1 always = *Beep\n"
        << "F2 always = velnor-not-installed\n"
        << "F3 always = /bin/sh -c \"echo started > " << record << "\"\n";
    ASSERT_EQ(RunToEnd({SETTINGS_TOOL, "apply", "--settings", folder.Path("velnor_settings"),
                        folder.Path("bindings")})
                  .status,
              0);
    setenv("XDG_CONFIG_HOME", folder.Path().c_str(), 1);
    setenv("LD_LIBRARY_PATH", folder.Path().c_str(), 1);
    // A display and a bus named, as on a desktop, whose libraries are gone.
    setenv("DISPLAY", ":0", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder.Path("bus")).c_str(), 1);

    ChildProcess server({INPUT_SERVER, "--filter", VELNOR_CATCHER});
    server.Write("tap F1\ntap F2\ntap F3\n");
    ASSERT_TRUE(WaitUntil([&] { return Contents(record) == "started\n"; })) << server.Errors();
    ASSERT_TRUE(server.WaitForOutput("\"ALRT\""));
    EXPECT_EQ(server.Finish(), 0) << server.Errors();
    for (const char* notice : {"\"BEEP\"", "\"ALRT\"", "\"LNCH\""})
        EXPECT_NE(server.Output().find(notice), std::string::npos) << notice << server.Output();
    unsetenv("LD_LIBRARY_PATH");
}

} // namespace
