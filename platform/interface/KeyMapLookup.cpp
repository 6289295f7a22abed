#include <KeyMapLookup.h>

namespace BPrivate {

namespace {

constexpr uint32 kMappedKeys = 128;

} // namespace

std::string_view KeyMapTableText(const char* chars, const int32* table, uint32 key) {
    if (key >= kMappedKeys || table[key] < 0)
        return {};
    const int32 offset = table[key];
    const uint8 length = static_cast<uint8>(chars[offset]);
    return std::string_view(chars + offset + 1, length);
}

std::string_view KeyMapText(const key_map& map, const char* chars, uint32 key, uint32 modifiers) {
    const bool shift = (modifiers & B_SHIFT_KEY) != 0;
    const bool caps = (modifiers & B_CAPS_LOCK) != 0;
    const int32* table;
    if ((modifiers & B_CONTROL_KEY) != 0)
        table = map.control_map;
    else if ((modifiers & B_OPTION_KEY) != 0)
        table = caps ? (shift ? map.option_caps_shift_map : map.option_caps_map)
                     : (shift ? map.option_shift_map : map.option_map);
    else
        table = caps ? (shift ? map.caps_shift_map : map.caps_map)
                     : (shift ? map.shift_map : map.normal_map);
    return KeyMapTableText(chars, table, key);
}

uint32 KeyMapModifierBits(const key_map& map, uint32 key) {
    const struct {
        uint32 code;
        uint32 bits;
    } keys[] = {
        {map.left_shift_key, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
        {map.right_shift_key, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
        {map.left_command_key, B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
        {map.right_command_key, B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
        {map.left_control_key, B_CONTROL_KEY | B_LEFT_CONTROL_KEY},
        {map.right_control_key, B_CONTROL_KEY | B_RIGHT_CONTROL_KEY},
        {map.left_option_key, B_OPTION_KEY | B_LEFT_OPTION_KEY},
        {map.right_option_key, B_OPTION_KEY | B_RIGHT_OPTION_KEY},
        {map.menu_key, B_MENU_KEY},
    };
    for (const auto& entry : keys)
        if (entry.code == key)
            return entry.bits;
    return 0;
}

uint32 KeyMapLockBit(const key_map& map, uint32 key) {
    if (key == map.caps_key)
        return B_CAPS_LOCK;
    if (key == map.num_key)
        return B_NUM_LOCK;
    if (key == map.scroll_key)
        return B_SCROLL_LOCK;
    return 0;
}

std::array<KeyMapModifierKey, 12> KeyMapModifierKeys(const key_map& map) {
    return {{
        {"LeftShift", map.left_shift_key},
        {"RightShift", map.right_shift_key},
        {"LeftCommand", map.left_command_key},
        {"RightCommand", map.right_command_key},
        {"LeftControl", map.left_control_key},
        {"RightControl", map.right_control_key},
        {"LeftOption", map.left_option_key},
        {"RightOption", map.right_option_key},
        {"Menu", map.menu_key},
        {"CapsLock", map.caps_key},
        {"NumLock", map.num_key},
        {"ScrollLock", map.scroll_key},
    }};
}

} // namespace BPrivate
