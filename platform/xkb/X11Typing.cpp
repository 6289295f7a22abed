// Typing a character that no key of the layout has, on an X server: a
// spare keycode (one the server's keyboard mapping leaves without keysyms)
// is given the character's keysym, its key is pressed and released through
// the virtual device, and the keycode goes back to having none.
//
// X clients read a key's keysym from their own copy of the mapping, which
// they fetch again when the server announces a change. So a keycode is
// given back, or given another keysym, only once the server has seen its
// key released and a moment has passed for the clients to have caught up.
#include <XkbModule.h>

#include <xcb/xcb.h>
// xcb's XKB header names a field "explicit", which C++ reserves.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Linux key codes are X keycodes less 8 (the evdev rules).
constexpr uint32_t kEvdevOffset = 8;
// How long clients get to fetch a changed mapping before it changes again.
constexpr std::chrono::milliseconds kSettle{100};
constexpr std::chrono::milliseconds kPoll{1};

struct Spare {
    xcb_keycode_t keycode;
    uint16 linuxKey;
    uint32 codePoint = 0; // 0 while the keycode is not borrowed
    Clock::time_point lastUse;
};

bool KeyDown(xcb_connection_t* connection, xcb_keycode_t keycode) {
    xcb_query_keymap_reply_t* reply =
        xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    if (reply == nullptr)
        return false;
    const bool down = (reply->keys[keycode / 8] & (1u << (keycode % 8))) != 0;
    std::free(reply);
    return down;
}

// Waits for the server to have handled every request sent before.
void Sync(xcb_connection_t* connection) {
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void SetKeysym(xcb_connection_t* connection, xcb_keycode_t keycode, xcb_keysym_t keysym) {
    // The same keysym with and without shift, so that a held shift changes
    // nothing.
    const xcb_keysym_t keysyms[] = {keysym, keysym};
    xcb_change_keyboard_mapping(connection, 1, keycode, keysym == XCB_NO_SYMBOL ? 1 : 2, keysyms);
}

} // namespace

struct XkbX11Typing {
    xcb_connection_t* connection = nullptr;
    std::vector<Spare> spares;
    // Whether the server's keyboard has more than one group (layout) to
    // lock, through XKB.
    bool groups = false;

    ~XkbX11Typing() {
        GiveBackAll();
        xcb_disconnect(connection);
    }

    void GiveBack(Spare& spare) {
        std::this_thread::sleep_until(spare.lastUse + kSettle);
        SetKeysym(connection, spare.keycode, XCB_NO_SYMBOL);
        spare.codePoint = 0;
    }

    void GiveBackAll() {
        bool any = false;
        for (Spare& spare : spares) {
            if (spare.codePoint != 0) {
                GiveBack(spare);
                any = true;
            }
        }
        if (any)
            Sync(connection);
    }
};

extern "C" __attribute__((visibility("default"))) XkbX11Typing*
velnor_x11_open(const uint16* spareLinuxKeys, size_t count) {
    auto typing = std::make_unique<XkbX11Typing>();
    typing->connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(typing->connection))
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(typing->connection);
    const uint8_t first = setup->min_keycode;
    const uint8_t span = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        typing->connection, xcb_get_keyboard_mapping(typing->connection, first, span), nullptr);
    if (mapping == nullptr)
        return nullptr;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    const uint32_t perKeycode = mapping->keysyms_per_keycode;
    for (size_t i = 0; i < count; i++) {
        const uint32_t keycode = spareLinuxKeys[i] + kEvdevOffset;
        if (keycode < setup->min_keycode || keycode > setup->max_keycode)
            continue;
        bool empty = true;
        for (uint32_t level = 0; level < perKeycode; level++)
            empty = empty && keysyms[(keycode - first) * perKeycode + level] == XCB_NO_SYMBOL;
        if (empty)
            typing->spares.push_back(
                {static_cast<xcb_keycode_t>(keycode), spareLinuxKeys[i], 0, Clock::now()});
    }
    std::free(mapping);
    xcb_xkb_use_extension_reply_t* xkb = xcb_xkb_use_extension_reply(
        typing->connection, xcb_xkb_use_extension(typing->connection, 1, 0), nullptr);
    if (xkb != nullptr && xkb->supported) {
        xcb_xkb_get_controls_reply_t* controls = xcb_xkb_get_controls_reply(
            typing->connection, xcb_xkb_get_controls(typing->connection, XCB_XKB_ID_USE_CORE_KBD),
            nullptr);
        typing->groups = controls != nullptr && controls->numGroups > 1;
        std::free(controls);
    }
    std::free(xkb);
    return typing.release();
}

extern "C" __attribute__((visibility("default"))) int32 velnor_x11_borrow(XkbX11Typing* typing,
                                                                          uint32 codePoint) {
    const xcb_keysym_t keysym = xkb_utf32_to_keysym(codePoint);
    // A server that went away (the session ended) lends nothing.
    if (keysym == XKB_KEY_NoSymbol || codePoint == 0 || typing->spares.empty() ||
        xcb_connection_has_error(typing->connection))
        return -1;
    Spare* chosen = nullptr;
    for (Spare& spare : typing->spares) {
        if (spare.codePoint == codePoint) {
            spare.lastUse = Clock::now();
            return spare.linuxKey;
        }
        // A free one first, else the one left longest ago.
        if (chosen == nullptr || (chosen->codePoint != 0 && spare.codePoint == 0) ||
            ((chosen->codePoint == 0) == (spare.codePoint == 0) && spare.lastUse < chosen->lastUse))
            chosen = &spare;
    }
    if (chosen->codePoint != 0)
        std::this_thread::sleep_until(chosen->lastUse + kSettle);
    SetKeysym(typing->connection, chosen->keycode, keysym);
    Sync(typing->connection);
    chosen->codePoint = codePoint;
    chosen->lastUse = Clock::now();
    return chosen->linuxKey;
}

extern "C" __attribute__((visibility("default"))) bool
velnor_x11_await_key(XkbX11Typing* typing, uint16 linuxKey, bool down, int32 timeoutMs) {
    const uint32_t keycode = linuxKey + kEvdevOffset;
    if (keycode > UINT8_MAX)
        return false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (KeyDown(typing->connection, static_cast<xcb_keycode_t>(keycode)) != down) {
        if (Clock::now() >= deadline || xcb_connection_has_error(typing->connection))
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    for (Spare& spare : typing->spares)
        if (spare.linuxKey == linuxKey)
            spare.lastUse = Clock::now();
    return true;
}

extern "C" __attribute__((visibility("default"))) int32 velnor_x11_lock_group(XkbX11Typing* typing,
                                                                              int32 group) {
    if (!typing->groups || xcb_connection_has_error(typing->connection))
        return -1;
    xcb_xkb_get_state_reply_t* state = xcb_xkb_get_state_reply(
        typing->connection, xcb_xkb_get_state(typing->connection, XCB_XKB_ID_USE_CORE_KBD),
        nullptr);
    if (state == nullptr)
        return -1;
    const int32 before = state->lockedGroup;
    std::free(state);
    if (before == group)
        return -1;
    xcb_xkb_latch_lock_state(typing->connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1,
                             static_cast<uint8_t>(group), 0, 0, 0);
    Sync(typing->connection);
    return before;
}

extern "C" __attribute__((visibility("default"))) void velnor_x11_give_back(XkbX11Typing* typing) {
    typing->GiveBackAll();
}

extern "C" __attribute__((visibility("default"))) void velnor_x11_close(XkbX11Typing* typing) {
    delete typing;
}
