#include "KeyInfos.h"

#include <InterfaceDefs.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kNumKeyIndices = 256;
// Key maps describe only the codes below this one.
constexpr int kNumMappedKeys = 128;
constexpr size_t kMaxKeyTextBytes = 4;

struct KeyLabel {
    uint8 keyCode;
    const char* label;
};

// Names of the keys whose own text is not printable, by ascending key code.
constexpr KeyLabel _keyLabels[] = {
    {0x00, "<unset>"},  {0x01, "Esc"},      {0x02, "F1"},        {0x03, "F2"},    {0x04, "F3"},
    {0x05, "F4"},       {0x06, "F5"},       {0x07, "F6"},        {0x08, "F7"},    {0x09, "F8"},
    {0x0a, "F9"},       {0x0b, "F10"},      {0x0c, "F11"},       {0x0d, "F12"},   {0x0f, "ScrlLck"},
    {0x10, "Pause"},    {0x1e, "Bcksp"},    {0x1f, "Insert"},    {0x20, "Home"},  {0x21, "PgUp"},
    {0x22, "Num Lock"}, {0x23, "Kpd /"},    {0x24, "Kpd *"},     {0x25, "Kpd -"}, {0x26, "Tab"},
    {0x34, "Delete"},   {0x35, "End"},      {0x36, "PgDn"},      {0x37, "Kpd 7"}, {0x38, "Kpd 8"},
    {0x39, "Kpd 9"},    {0x3a, "Kpd +"},    {0x3b, "Caps Lock"}, {0x47, "Enter"}, {0x48, "Kpd 4"},
    {0x49, "Kpd 5"},    {0x4a, "Kpd 6"},    {0x57, "Up"},        {0x58, "Kpd 1"}, {0x59, "Kpd 2"},
    {0x5a, "Kpd 3"},    {0x5b, "Kpd Entr"}, {0x5e, "Space"},     {0x61, "Left"},  {0x62, "Down"},
    {0x63, "Right"},    {0x64, "Kpd 0"},    {0x65, "Kpd ."},     {0x68, "Menu"},  {0x6b, "PowerOn"},
};
constexpr int kNumKeyLabels = sizeof(_keyLabels) / sizeof(_keyLabels[0]);
static_assert(kNumKeyLabels == 50);

// The keys beyond the built-in layout (platform/interface/LinuxKeyCodes.cpp), by
// ascending key code: the media and other keys that have no text.
constexpr KeyLabel _beyondLayoutLabels[] = {
    {0x69, "102nd"},
    {0x6a, "Kpd ="},
    {0x6c, "Kpd ,"},
    {0x6d, "Kpd ("},
    {0x6e, "Kpd )"},
    {0x6f, "Kpd +-"},
    {0x70, "Ro"},
    {0x71, "Yen"},
    {0x72, "Zenkaku"},
    {0x73, "Katakana"},
    {0x74, "Hiragana"},
    {0x75, "Henkan"},
    {0x76, "KatakanaHiragana"},
    {0x77, "Muhenkan"},
    {0x78, "Hangul"},
    {0x79, "Hanja"},
    {0x80, "F13"},
    {0x81, "F14"},
    {0x82, "F15"},
    {0x83, "F16"},
    {0x84, "F17"},
    {0x85, "F18"},
    {0x86, "F19"},
    {0x87, "F20"},
    {0x88, "F21"},
    {0x89, "F22"},
    {0x8a, "F23"},
    {0x8b, "F24"},
    {0x8c, "Mute"},
    {0x8d, "VolumeDown"},
    {0x8e, "VolumeUp"},
    {0x8f, "Play"},
    {0x90, "Stop"},
    {0x91, "Previous"},
    {0x92, "Next"},
    {0x93, "Rewind"},
    {0x94, "FastForward"},
    {0x95, "Record"},
    {0x96, "Eject"},
    {0x97, "MicMute"},
    {0x98, "BrightnessDown"},
    {0x99, "BrightnessUp"},
    {0x9a, "Display"},
    {0x9b, "KbdLightToggle"},
    {0x9c, "KbdLightDown"},
    {0x9d, "KbdLightUp"},
    {0x9e, "Sleep"},
    {0x9f, "WakeUp"},
    {0xa0, "Suspend"},
    {0xa1, "ScreenLock"},
    {0xa2, "WLAN"},
    {0xa3, "Bluetooth"},
    {0xa4, "RfKill"},
    {0xa5, "Calculator"},
    {0xa6, "Mail"},
    {0xa7, "WWW"},
    {0xa8, "Homepage"},
    {0xa9, "Search"},
    {0xaa, "Bookmarks"},
    {0xab, "Computer"},
    {0xac, "Back"},
    {0xad, "Forward"},
    {0xae, "Refresh"},
    {0xaf, "Media"},
    {0xb0, "Config"},
    {0xb1, "Help"},
    {0xb2, "Undo"},
    {0xb3, "Redo"},
    {0xb4, "Cut"},
    {0xb5, "Copy"},
    {0xb6, "Paste"},
    {0xb7, "Find"},
    {0xb8, "Open"},
    {0xb9, "Props"},
    {0xba, "Front"},
    {0xbb, "Launch1"},
    {0xbc, "Launch2"},
    {0xbd, "Launch3"},
    {0xbe, "Launch4"},
};

// FindSpecialKeyLabelFor walks the labels forward only.
template <size_t count> constexpr bool LabelsAscend(const KeyLabel (&labels)[count]) {
    for (size_t i = 1; i < count; i++) {
        if (labels[i - 1].keyCode >= labels[i].keyCode)
            return false;
    }
    return true;
}
static_assert(LabelsAscend(_keyLabels));
static_assert(LabelsAscend(_beyondLayoutLabels));

// A name points at a label or at the key's own text slot.
const char* _keyDescriptions[kNumKeyIndices];
char _utfDescriptions[kNumKeyIndices][kMaxKeyTextBytes + 1];

// The cursor only moves forward, so key codes must be asked for in ascending
// order with the cursor starting at 0.
template <size_t count>
const char* FindSpecialKeyLabelFor(const KeyLabel (&labels)[count], uint8 keyCode, size_t& cursor) {
    while (labels[cursor].keyCode < keyCode && cursor < count - 1)
        cursor++;
    return labels[cursor].keyCode == keyCode ? labels[cursor].label : NULL;
}

} // namespace

void BPrivate::InitKeyIndicesFrom(const key_map* map, const char* keyBuffer) {
    size_t labelCursor = 0;
    size_t beyondLayoutCursor = 0;
    for (int keyCode = 0; keyCode < kNumKeyIndices; keyCode++) {
        _keyDescriptions[keyCode] = NULL;
        const char* label =
            FindSpecialKeyLabelFor(_keyLabels, static_cast<uint8>(keyCode), labelCursor);
        if (label == NULL)
            label = FindSpecialKeyLabelFor(_beyondLayoutLabels, static_cast<uint8>(keyCode),
                                           beyondLayoutCursor);
        char* text = _utfDescriptions[keyCode];
        memset(text, 0, sizeof(_utfDescriptions[keyCode]));

        if (map == NULL || keyBuffer == NULL)
            continue;
        // The keys above the map have a name and no text.
        if (keyCode >= kNumMappedKeys) {
            _keyDescriptions[keyCode] = label;
            continue;
        }
        if (map->normal_map[keyCode] < 0)
            continue;

        const char* entry = keyBuffer + map->normal_map[keyCode];
        size_t length = static_cast<uint8>(entry[0]);
        memcpy(text, entry + 1, length < kMaxKeyTextBytes ? length : kMaxKeyTextBytes);

        if (label != NULL) {
            _keyDescriptions[keyCode] = label;
            continue;
        }
        // Letters are named, and stored, in upper case; callers that type the
        // text restore the case themselves.
        signed char first = static_cast<signed char>(text[0]);
        if (length == 1 && first >= 0 && isalpha(first))
            text[0] = static_cast<char>(toupper(first));
        if (length > 1 || (length == 1 && first > 32))
            _keyDescriptions[keyCode] = text;
    }
}

void InitKeyIndices() {
    key_map* map = NULL;
    char* keyBuffer = NULL;
    get_key_map(&map, &keyBuffer);
    BPrivate::InitKeyIndicesFrom(map, keyBuffer);
    free(map);
    free(keyBuffer);
}

uint8 FindKeyCode(const char* keyName) {
    for (int keyCode = 0; keyCode < kNumKeyIndices; keyCode++) {
        const char* name = _keyDescriptions[keyCode];
        if (name != NULL && strcasecmp(name, keyName) == 0)
            return static_cast<uint8>(keyCode);
    }
    return 0;
}

const char* GetKeyUTF8(uint8 keyIndex) {
    return _utfDescriptions[keyIndex];
}

const char* GetKeyName(uint8 keyIndex) {
    return _keyDescriptions[keyIndex];
}

int GetNumKeyIndices() {
    return kNumKeyIndices;
}
