#include "ScreenSize.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <dlfcn.h>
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

std::optional<BRect> ScreenOfX11() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return std::nullopt;
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (xcb == nullptr)
        return std::nullopt;
    auto connect = reinterpret_cast<decltype(&xcb_connect)>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<decltype(&xcb_connection_has_error)>(
        dlsym(xcb, "xcb_connection_has_error"));
    auto setup = reinterpret_cast<decltype(&xcb_get_setup)>(dlsym(xcb, "xcb_get_setup"));
    auto roots = reinterpret_cast<decltype(&xcb_setup_roots_iterator)>(
        dlsym(xcb, "xcb_setup_roots_iterator"));
    auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(dlsym(xcb, "xcb_disconnect"));
    std::optional<BRect> screen;
    if (connect != nullptr && hasError != nullptr && setup != nullptr && roots != nullptr &&
        disconnect != nullptr) {
        int number = 0;
        xcb_connection_t* connection = connect(nullptr, &number);
        if (hasError(connection) == 0) {
            xcb_screen_iterator_t root = roots(setup(connection));
            for (int i = 0; i < number && root.rem > 0; ++i) {
                --root.rem;
                ++root.data;
            }
            if (root.rem > 0 && root.data->width_in_pixels > 0 && root.data->height_in_pixels > 0)
                screen = FrameOf(root.data->width_in_pixels, root.data->height_in_pixels);
        }
        // Even a connection that failed is to be given back.
        disconnect(connection);
    }
    dlclose(xcb);
    return screen;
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

std::optional<BRect> FindScreen(std::string* source) {
    if (std::optional<BRect> screen = ScreenOfX11()) {
        *source = "the X11 root window";
        return screen;
    }
    *source = std::string("the connected outputs under ") + kOutputFolder;
    return ScreenOfOutputs(kOutputFolder);
}
