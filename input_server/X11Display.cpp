#include "X11Display.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>

// The functions of libxcb it uses, found when it is loaded.
struct X11Display::Library {
    void* handle = nullptr;
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_setup) setup = nullptr;
    decltype(&xcb_setup_roots_iterator) roots = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_query_pointer) queryPointer = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_get_file_descriptor) fileDescriptor = nullptr;
    decltype(&xcb_poll_for_reply) pollForReply = nullptr;
    decltype(&xcb_discard_reply) discardReply = nullptr;

    ~Library() {
        if (handle != nullptr)
            dlclose(handle);
    }

    template <typename Function> bool Find(Function* function, const char* name) {
        *function = reinterpret_cast<Function>(dlsym(handle, name));
        return *function != nullptr;
    }

    bool Load() {
        handle = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        return handle != nullptr && Find(&connect, "xcb_connect") &&
               Find(&hasError, "xcb_connection_has_error") && Find(&setup, "xcb_get_setup") &&
               Find(&roots, "xcb_setup_roots_iterator") && Find(&disconnect, "xcb_disconnect") &&
               Find(&queryPointer, "xcb_query_pointer") && Find(&flush, "xcb_flush") &&
               Find(&fileDescriptor, "xcb_get_file_descriptor") &&
               Find(&pollForReply, "xcb_poll_for_reply") &&
               Find(&discardReply, "xcb_discard_reply");
    }
};

namespace {

// How long a question to the display may hold up the input server, and
// how long it is not asked again after it did not answer in time: a
// stopped X server holds a key up once a second at most.
constexpr std::chrono::milliseconds kAnswerTime{100};
constexpr std::chrono::seconds kQuietAfterSilence{1};

} // namespace

std::unique_ptr<X11Display> X11Display::Open() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0')
        return nullptr;
    auto library = std::make_unique<Library>();
    if (!library->Load())
        return nullptr;
    int number = 0;
    xcb_connection_t* connection = library->connect(nullptr, &number);
    if (library->hasError(connection) != 0) {
        // Even a connection that failed is to be given back.
        library->disconnect(connection);
        return nullptr;
    }
    xcb_screen_iterator_t root = library->roots(library->setup(connection));
    for (int i = 0; i < number && root.rem > 0; ++i) {
        --root.rem;
        ++root.data;
    }
    if (root.rem <= 0 || root.data->width_in_pixels == 0 || root.data->height_in_pixels == 0) {
        library->disconnect(connection);
        return nullptr;
    }
    BRect frame(0, 0, static_cast<float>(root.data->width_in_pixels - 1),
                static_cast<float>(root.data->height_in_pixels - 1));
    return std::unique_ptr<X11Display>(
        new X11Display(std::move(library), connection, root.data->root, frame));
}

X11Display::X11Display(std::unique_ptr<Library> library, void* connection, uint32 root, BRect frame)
    : fLibrary(std::move(library)), fConnection(connection), fRoot(root), fRootFrame(frame) {}

X11Display::~X11Display() {
    fLibrary->disconnect(static_cast<xcb_connection_t*>(fConnection));
}

std::optional<BPoint> X11Display::Pointer() {
    auto* connection = static_cast<xcb_connection_t*>(fConnection);
    auto now = std::chrono::steady_clock::now();
    if (fLibrary->hasError(connection) != 0 || now < fQuietUntil)
        return std::nullopt;
    xcb_query_pointer_cookie_t cookie = fLibrary->queryPointer(connection, fRoot);
    fLibrary->flush(connection);
    auto deadline = now + kAnswerTime;
    while (true) {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (fLibrary->pollForReply(connection, cookie.sequence, &reply, &error) != 0) {
            std::free(error);
            if (reply == nullptr)
                return std::nullopt;
            auto* pointer = static_cast<xcb_query_pointer_reply_t*>(reply);
            BPoint where(pointer->root_x, pointer->root_y);
            std::free(reply);
            return where;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd = {fLibrary->fileDescriptor(connection), POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0 ||
            fLibrary->hasError(connection) != 0) {
            fLibrary->discardReply(connection, cookie.sequence);
            fQuietUntil = std::chrono::steady_clock::now() + kQuietAfterSilence;
            return std::nullopt;
        }
    }
}
