// A small X client for the desktop tests: a window as large as the screen
// that takes the input focus and prints on standard output the text of each
// key it receives, as the X server's current keyboard layout makes it. It
// says "text_window: focused" on standard error once it has the focus, so a
// test knows when typing reaches it.
#include <xcb/xcb.h>
// xcb/xkb.h names a field "explicit", which C++ reserves.
#define explicit explicit_components
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const char kUsage[] = "usage: text_window\n"
                      "Opens a window on $DISPLAY as large as the screen, takes the input focus\n"
                      "and prints the text of every key pressed in it, as the server's keyboard\n"
                      "layout makes it (Return as a new line), on standard output. Says\n"
                      "\"text_window: focused\" on standard error when it has the focus.\n";

struct KeyboardDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// The server's keymap and the state of its modifiers and groups, kept up to
// date from the XKB events, so that a shifted key prints as shifted.
class ServerKeyboard {
public:
    explicit ServerKeyboard(xcb_connection_t* connection) : fConnection(connection) {
        if (!xkb_x11_setup_xkb_extension(
                connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &fFirstEvent, nullptr))
            throw std::runtime_error("the X server has no XKB extension");
        fContext.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        fDevice = xkb_x11_get_core_keyboard_device_id(connection);
        if (!fContext || fDevice < 0)
            throw std::runtime_error("no core keyboard");
        Reload();
        SelectEvents();
    }

    uint8_t FirstEvent() const { return fFirstEvent; }

    // Follows a change of layout (setxkbmap) or of the modifiers.
    void Handle(const xcb_generic_event_t* event) {
        struct Any {
            uint8_t response_type;
            uint8_t xkbType;
            uint16_t sequence;
            xcb_timestamp_t time;
            uint8_t deviceID;
        };
        const Any* any = reinterpret_cast<const Any*>(event);
        if (any->deviceID != fDevice)
            return;
        if (any->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || any->xkbType == XCB_XKB_MAP_NOTIFY) {
            Reload();
        } else if (any->xkbType == XCB_XKB_STATE_NOTIFY) {
            auto* state = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            xkb_state_update_mask(
                fState.get(), state->baseMods, state->latchedMods, state->lockedMods,
                static_cast<xkb_layout_index_t>(state->baseGroup),
                static_cast<xkb_layout_index_t>(state->latchedGroup), state->lockedGroup);
        }
    }

    // The text of a key pressed with the modifiers and group the event
    // carries: the state followed from the XKB events may be ahead of the
    // event, since a change of keymap makes it read the server's anew.
    std::string Text(xcb_keycode_t key, uint16_t eventState) const {
        constexpr uint16_t kModifierBits = 0xff;
        constexpr int kGroupShift = 13;
        xkb_state_update_mask(fState.get(), eventState & kModifierBits, 0, 0, 0, 0,
                              static_cast<xkb_layout_index_t>(eventState >> kGroupShift & 3));
        char text[64];
        int length = xkb_state_key_get_utf8(fState.get(), key, text, sizeof text);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof text)
            return "";
        std::string result(text, static_cast<size_t>(length));
        return result == "\r" ? "\n" : result;
    }

private:
    void Reload() {
        std::unique_ptr<xkb_keymap, KeyboardDeleter> keymap(xkb_x11_keymap_new_from_device(
            fContext.get(), fConnection, fDevice, XKB_KEYMAP_COMPILE_NO_FLAGS));
        std::unique_ptr<xkb_state, KeyboardDeleter> state(
            keymap ? xkb_x11_state_new_from_device(keymap.get(), fConnection, fDevice) : nullptr);
        if (!state)
            throw std::runtime_error("cannot read the server's keymap");
        fKeymap = std::move(keymap);
        fState = std::move(state);
    }

    void SelectEvents() {
        const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY |
                                XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
        const uint16_t maps = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                              XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                              XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                              XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
        const uint16_t kStateParts =
            XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
            XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
            XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
        xcb_xkb_select_events_details_t details{};
        details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
        details.affectState = kStateParts;
        details.stateDetails = kStateParts;
        xcb_void_cookie_t cookie = xcb_xkb_select_events_aux_checked(
            fConnection, static_cast<xcb_xkb_device_spec_t>(fDevice), events, 0, 0, maps, maps,
            &details);
        if (xcb_generic_error_t* error = xcb_request_check(fConnection, cookie)) {
            std::free(error);
            throw std::runtime_error("cannot follow the keyboard's changes");
        }
    }

    xcb_connection_t* fConnection;
    uint8_t fFirstEvent = 0;
    int32_t fDevice = -1;
    std::unique_ptr<xkb_context, KeyboardDeleter> fContext;
    std::unique_ptr<xkb_keymap, KeyboardDeleter> fKeymap;
    std::unique_ptr<xkb_state, KeyboardDeleter> fState;
};

xcb_window_t OpenWindow(xcb_connection_t* connection, const xcb_screen_t& screen) {
    xcb_window_t window = xcb_generate_id(connection);
    uint32_t values[] = {screen.white_pixel, XCB_EVENT_MASK_KEY_PRESS |
                                                 XCB_EVENT_MASK_FOCUS_CHANGE |
                                                 XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen.root, 0, 0,
                      screen.width_in_pixels, screen.height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char title[] = "text_window";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    return window;
}

int Run() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "text_window: cannot connect to the X server on $DISPLAY\n");
        return 1;
    }
    ServerKeyboard keyboard(connection);
    xcb_window_t window =
        OpenWindow(connection, *xcb_setup_roots_iterator(xcb_get_setup(connection)).data);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        uint8_t type = event->response_type & 0x7f;
        if (type == keyboard.FirstEvent()) {
            keyboard.Handle(event);
        } else if (type == XCB_MAP_NOTIFY) {
            // No window manager hands out the focus here: the window takes it.
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
            xcb_flush(connection);
        } else if (type == XCB_FOCUS_IN) {
            std::fprintf(stderr, "text_window: focused\n");
        } else if (type == XCB_FOCUS_OUT) {
            std::fprintf(stderr, "text_window: lost the focus\n");
        } else if (type == XCB_KEY_PRESS) {
            auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            std::string text = keyboard.Text(press->detail, press->state);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
    }
    std::fprintf(stderr, "text_window: the X server closed the connection\n");
    xcb_disconnect(connection);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        bool help = std::strcmp(argv[1], "--help") == 0;
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    try {
        return Run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "text_window: %s\n", error.what());
        return 1;
    }
}
