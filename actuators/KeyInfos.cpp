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

// FindSpecialKeyLabelFor walks the labels forward only.
constexpr bool LabelsAscend() {
    for (int i = 1; i < kNumKeyLabels; i++) {
        if (_keyLabels[i - 1].keyCode >= _keyLabels[i].keyCode)
            return false;
    }
    return true;
}
static_assert(LabelsAscend());

// A name points at a label or at the key's own text slot.
const char* _keyDescriptions[kNumKeyIndices];
char _utfDescriptions[kNumKeyIndices][kMaxKeyTextBytes + 1];

// The cursor only moves forward, so key codes must be asked for in ascending
// order with the cursor starting at 0.
const char* FindSpecialKeyLabelFor(uint8 keyCode, int& cursor) {
    while (_keyLabels[cursor].keyCode < keyCode && cursor < kNumKeyLabels - 1)
        cursor++;
    return _keyLabels[cursor].keyCode == keyCode ? _keyLabels[cursor].label : NULL;
}

} // namespace

void BPrivate::InitKeyIndicesFrom(const key_map* map, const char* keyBuffer) {
    int labelCursor = 0;
    for (int keyCode = 0; keyCode < kNumKeyIndices; keyCode++) {
        _keyDescriptions[keyCode] = NULL;
        const char* label = FindSpecialKeyLabelFor(static_cast<uint8>(keyCode), labelCursor);
        char* text = _utfDescriptions[keyCode];
        memset(text, 0, sizeof(_utfDescriptions[keyCode]));

        if (map == NULL || keyBuffer == NULL || keyCode >= kNumMappedKeys ||
            map->normal_map[keyCode] < 0)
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
