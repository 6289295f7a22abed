// A layout read through libxkbcommon: the keysym and text of every raw key
// code in each of the states the platform's character tables stand for.
#include <XkbModule.h>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Linux key codes are X keycodes less 8 (the evdev rules).
constexpr xkb_keycode_t kEvdevOffset = 8;

struct ContextDeleter {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateDeleter {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Context = std::unique_ptr<xkb_context, ContextDeleter>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapDeleter>;
using State = std::unique_ptr<xkb_state, StateDeleter>;

xkb_mod_mask_t MaskOf(xkb_keymap* keymap, const char* name) {
    const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, name);
    return index == XKB_MOD_INVALID ? 0 : static_cast<xkb_mod_mask_t>(1) << index;
}

// The real modifiers that holding a key sets, as the keymap's own actions
// say (for the third level, Mod5 in the usual keymaps, but any one may be).
xkb_mod_mask_t MaskWhileHeld(xkb_keymap* keymap, xkb_keycode_t key) {
    State state(xkb_state_new(keymap));
    if (state == nullptr)
        return 0;
    xkb_state_update_key(state.get(), key, XKB_KEY_DOWN);
    return xkb_state_serialize_mods(state.get(), XKB_STATE_MODS_DEPRESSED);
}

void ReadKey(xkb_state* state, xkb_keycode_t key, XkbKeyText& into) {
    into.keysym = xkb_state_key_get_one_sym(state, key);
    if (into.keysym == XKB_KEY_NoSymbol)
        into.keysym = 0;
    into.text[0] = '\0';
    if (into.keysym != 0)
        xkb_state_key_get_utf8(state, key, into.text, sizeof into.text);
}

// The keysym and text of every raw key code in each state, from a keymap.
bool DescribeKeymap(xkb_keymap* keymap, const int32* linuxKeys, XkbLayoutDescription* description,
                    char* error, size_t errorSize) {
    std::memset(description, 0, sizeof *description);
    description->levelThreeKey = -1;
    for (int32 raw = 0; raw < 128; raw++) {
        if (linuxKeys[raw] < 0)
            continue;
        const xkb_keycode_t key = static_cast<xkb_keycode_t>(linuxKeys[raw]) + kEvdevOffset;
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &syms) > 0 &&
            syms[0] == XKB_KEY_ISO_Level3_Shift && description->levelThreeKey < 0)
            description->levelThreeKey = raw;
    }

    const xkb_mod_mask_t shift = MaskOf(keymap, XKB_MOD_NAME_SHIFT);
    const xkb_mod_mask_t caps = MaskOf(keymap, XKB_MOD_NAME_CAPS);
    const xkb_mod_mask_t num = MaskOf(keymap, XKB_MOD_NAME_NUM);
    const xkb_mod_mask_t levelThree =
        description->levelThreeKey < 0
            ? 0
            : MaskWhileHeld(keymap,
                            static_cast<xkb_keycode_t>(linuxKeys[description->levelThreeKey]) +
                                kEvdevOffset);
    for (int32 s = 0; s < kXkbStateCount; s++) {
        State state(xkb_state_new(keymap));
        if (state == nullptr) {
            std::snprintf(error, errorSize, "libxkbcommon could not make a keyboard state");
            return false;
        }
        const xkb_mod_mask_t depressed =
            ((s & 1) != 0 ? shift : 0) | ((s & 4) != 0 ? levelThree : 0);
        const xkb_mod_mask_t locked = ((s & 2) != 0 ? caps : 0) | num;
        xkb_state_update_mask(state.get(), depressed, 0, locked, 0, 0, 0);
        for (int32 raw = 0; raw < 128; raw++) {
            if (linuxKeys[raw] >= 0)
                ReadKey(state.get(), static_cast<xkb_keycode_t>(linuxKeys[raw]) + kEvdevOffset,
                        description->keys[raw][s]);
        }
    }
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) bool
velnor_xkb_describe_layout(const char* layout, const char* variant, const char* options,
                           const int32* linuxKeys, XkbLayoutDescription* description, char* error,
                           size_t errorSize) {
    Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (context == nullptr) {
        std::snprintf(error, errorSize,
                      "libxkbcommon found no XKB data (the xkb-data package) to read layouts from");
        return false;
    }
    // Failures are reported once, by the caller, in its own words.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    // Whatever is left empty comes from the XKB_DEFAULT_* variables or the
    // library's own defaults (the evdev rules and the pc105 model).
    xkb_rule_names names = {};
    names.layout = layout;
    names.variant = variant;
    names.options = options;
    Keymap keymap(xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap == nullptr) {
        std::snprintf(error, errorSize,
                      "libxkbcommon has no keymap for layout \"%s\"%s%s%s (or no XKB data: the "
                      "xkb-data package)",
                      layout, variant[0] != '\0' ? " variant \"" : "", variant,
                      variant[0] != '\0' ? "\"" : "");
        return false;
    }

    return DescribeKeymap(keymap.get(), linuxKeys, description, error, errorSize);
}

// The keymap the X server at DISPLAY has, whatever set it (setxkbmap, the
// desktop's settings), read through libxkbcommon-x11.
extern "C" __attribute__((visibility("default"))) bool
velnor_xkb_describe_x11_layout(const int32* linuxKeys, XkbLayoutDescription* description,
                               char* error, size_t errorSize) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get())) {
        std::snprintf(error, errorSize, "the X server at DISPLAY cannot be reached");
        return false;
    }
    Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (context == nullptr ||
        !xkb_x11_setup_xkb_extension(
            connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        std::snprintf(error, errorSize, "the X server has no XKB extension");
        return false;
    }
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
    Keymap keymap(device < 0 ? nullptr
                             : xkb_x11_keymap_new_from_device(context.get(), connection.get(),
                                                              device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap == nullptr) {
        std::snprintf(error, errorSize, "the X server's keymap cannot be read");
        return false;
    }
    return DescribeKeymap(keymap.get(), linuxKeys, description, error, errorSize);
}
