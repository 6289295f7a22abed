#include "ScreenSize.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>

namespace {

constexpr char kOutputFolder[] = "/sys/class/drm";

BRect FrameOf(int32 width, int32 height) {
    return BRect(0, 0, static_cast<float>(width - 1), static_cast<float>(height - 1));
}

std::string FirstLine(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

bool ParseScreenSize(const std::string& text, BRect* frame) {
    size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    int32 width = 0;
    int32 height = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto first = std::from_chars(begin, begin + x, width);
    auto second = std::from_chars(begin + x + 1, end, height);
    if (first.ec != std::errc() || first.ptr != begin + x || second.ec != std::errc() ||
        second.ptr != end || width < 1 || height < 1 || width > 65536 || height > 65536)
        return false;
    *frame = FrameOf(width, height);
    return true;
}

std::optional<BRect> ScreenOfOutputs(const std::string& folder) {
    std::error_code error;
    int32 width = 0;
    int32 height = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        // Outputs are card0-HDMI-A-1 and the like; card0 itself is the card.
        std::string name = entry.path().filename().string();
        if (name.rfind("card", 0) != 0 || name.find('-') == std::string::npos ||
            FirstLine(entry.path() / "status") != "connected")
            continue;
        BRect mode;
        if (!ParseScreenSize(FirstLine(entry.path() / "modes"), &mode))
            continue;
        width += static_cast<int32>(mode.Width()) + 1;
        height = std::max(height, static_cast<int32>(mode.Height()) + 1);
    }
    if (width == 0)
        return std::nullopt;
    return FrameOf(width, height);
}

std::optional<BRect> FindScreen(const X11Display* display, std::string* source) {
    if (display != nullptr) {
        *source = "the X11 root window";
        return display->RootFrame();
    }
    *source = std::string("the connected outputs under ") + kOutputFolder;
    return ScreenOfOutputs(kOutputFolder);
}
