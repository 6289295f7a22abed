// The screen's size as the input server finds it: from a real X server's
// root window (Xvfb), and from a folder laid out as /sys/class/drm is; and
// where that X server has its pointer.
#include "ScreenSize.h"
#include "../support/TemporaryFolder.h"
#include "../support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

std::string SizeOf(const std::optional<BRect>& frame) {
    if (!frame)
        return "none";
    return std::to_string(static_cast<int>(frame->Width()) + 1) + "x" +
           std::to_string(static_cast<int>(frame->Height()) + 1);
}

TEST(ScreenSize, SizesAreWrittenWidthByHeight) {
    const struct {
        const char* text;
        const char* size;
    } cases[] = {{"1920x1080", "1920x1080"},
                 {"1x1", "1x1"},
                 {"65536x2", "65536x2"},
                 {"65537x2", "none"},
                 {"0x10", "none"},
                 {"10x", "none"},
                 {"x10", "none"},
                 {"10x10i", "none"},
                 {"10 x 10", "none"},
                 {"-5x10", "none"},
                 {"", "none"}};
    for (const auto& test : cases) {
        BRect frame;
        bool parsed = ParseScreenSize(test.text, &frame);
        EXPECT_EQ(parsed ? SizeOf(frame) : "none", test.size) << test.text;
    }
}

TEST(ScreenSize, ConnectedOutputsStandSideBySide) {
    TemporaryFolder folder("drm");
    auto output = [&folder](const std::string& name, const char* status, const char* modes) {
        std::filesystem::create_directories(folder.Path(name));
        std::ofstream(folder.Path(name + "/status")) << status << "\n";
        std::ofstream(folder.Path(name + "/modes")) << modes;
    };
    EXPECT_EQ(SizeOf(ScreenOfOutputs(folder.Path(""))), "none");
    EXPECT_EQ(SizeOf(ScreenOfOutputs(folder.Path("missing"))), "none");
    output("card0", "connected", "800x600\n"); // the card, no output
    output("card0-VGA-1", "disconnected", "1024x768\n");
    output("card1-eDP-1", "connected", ""); // no mode to read
    EXPECT_EQ(SizeOf(ScreenOfOutputs(folder.Path(""))), "none");
    output("card0-HDMI-A-1", "connected", "1920x1080\n1280x720\n");
    EXPECT_EQ(SizeOf(ScreenOfOutputs(folder.Path(""))), "1920x1080");
    output("card0-DP-1", "connected", "2560x1440\n1920x1080\n");
    EXPECT_EQ(SizeOf(ScreenOfOutputs(folder.Path(""))), "4480x1440");
}

TEST(ScreenSize, TheRootWindowAndThePointerOfTheDisplayNamed) {
    XvfbDisplay xvfb("1280x720");
    ASSERT_FALSE(xvfb.Name().empty()) << "Xvfb did not start";
    const char* before = std::getenv("DISPLAY");
    std::string kept = before != nullptr ? before : "";
    setenv("DISPLAY", xvfb.Name().c_str(), 1);
    std::unique_ptr<X11Display> display = X11Display::Open();
    ASSERT_NE(display, nullptr);
    std::string source;
    EXPECT_EQ(SizeOf(FindScreen(display.get(), &source)), "1280x720");
    EXPECT_EQ(source, "the X11 root window");
    // Xvfb puts its pointer in the middle.
    std::optional<BPoint> pointer = display->Pointer();
    ASSERT_TRUE(pointer.has_value());
    EXPECT_EQ(*pointer, BPoint(640, 360));
    // A display that does not answer, and none at all.
    setenv("DISPLAY", ":65000", 1);
    EXPECT_EQ(X11Display::Open(), nullptr);
    unsetenv("DISPLAY");
    EXPECT_EQ(X11Display::Open(), nullptr);
    if (before != nullptr)
        setenv("DISPLAY", kept.c_str(), 1);
}

} // namespace
