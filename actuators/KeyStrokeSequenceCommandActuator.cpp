#include "KeyStrokeSequenceCommandActuator.h"

#include "KeyInfos.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <UTF8Characters.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kBlockSize = 20;
constexpr int32 kStateBytes = 16;
// Key maps describe only the codes below this one.
constexpr int32 kNumMappedKeys = 128;
// At most four bytes of UTF-8 text and its terminating zero.
constexpr int32 kMaxTextBytes = 5;

struct Keyword {
    const char* word;
    int32 modifiers;
};

// Tried in this order at the start of every word of an escape, each over its
// own length, so that a word matches any keyword it begins with.
constexpr Keyword kKeywords[] = {
    {"shift", B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
    {"leftsh", B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
    {"rightsh", B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
    {"alt", B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
    {"leftalt", B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
    {"rightalt", B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
    {"com", B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
    {"leftcom", B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
    {"rightcom", B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
    {"con", B_CONTROL_KEY | B_LEFT_CONTROL_KEY},
    {"leftcon", B_CONTROL_KEY | B_LEFT_CONTROL_KEY},
    {"rightcon", B_CONTROL_KEY | B_RIGHT_CONTROL_KEY},
    {"win", B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {"leftwin", B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {"rightwin", B_OPTION_KEY | B_RIGHT_OPTION_KEY},
    {"opt", B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {"leftopt", B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {"rightopt", B_OPTION_KEY | B_RIGHT_OPTION_KEY},
    {"menu", B_MENU_KEY},
    {"caps", B_CAPS_LOCK},
    {"scroll", B_SCROLL_LOCK},
    {"num", B_NUM_LOCK},
};

struct CharacterTable {
    int32 (key_map::*offsets)[kNumMappedKeys];
    int32 modifiers;
};

// Searched in this order for the key that types a byte; the word is what
// typing it from that table takes.
constexpr CharacterTable kCharacterTables[] = {
    {&key_map::normal_map, 0},
    {&key_map::shift_map, B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
    {&key_map::caps_map, B_CAPS_LOCK},
    {&key_map::caps_shift_map, B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_CAPS_LOCK},
    {&key_map::option_map, B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {&key_map::option_shift_map, B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {&key_map::option_caps_map, B_OPTION_KEY | B_LEFT_OPTION_KEY | B_CAPS_LOCK},
    {&key_map::option_caps_shift_map,
     B_SHIFT_KEY | B_LEFT_SHIFT_KEY | B_OPTION_KEY | B_LEFT_OPTION_KEY | B_CAPS_LOCK},
    {&key_map::control_map, B_CONTROL_KEY},
};

struct ModifierKey {
    int32 bit;
    uint32 key_map::*key;
};

// The keys held down for a word found in a character table.
constexpr ModifierKey kTableModifierKeys[] = {
    {B_SHIFT_KEY, &key_map::left_shift_key},
    {B_OPTION_KEY, &key_map::left_option_key},
    {B_CONTROL_KEY, &key_map::left_control_key},
    {B_CAPS_LOCK, &key_map::caps_key},
};

// The keys held down for a word an escape gives: one key per bit, and none
// for the bits that do not say which side.
constexpr ModifierKey kModifierKeys[] = {
    {B_CAPS_LOCK, &key_map::caps_key},
    {B_SCROLL_LOCK, &key_map::scroll_key},
    {B_NUM_LOCK, &key_map::num_key},
    {B_MENU_KEY, &key_map::menu_key},
    {B_LEFT_SHIFT_KEY, &key_map::left_shift_key},
    {B_RIGHT_SHIFT_KEY, &key_map::right_shift_key},
    {B_LEFT_COMMAND_KEY, &key_map::left_command_key},
    {B_RIGHT_COMMAND_KEY, &key_map::right_command_key},
    {B_LEFT_CONTROL_KEY, &key_map::left_control_key},
    {B_RIGHT_CONTROL_KEY, &key_map::right_control_key},
    {B_LEFT_OPTION_KEY, &key_map::left_option_key},
    {B_RIGHT_OPTION_KEY, &key_map::right_option_key},
};

// The keypad keys that type digits and the decimal point only while num
// lock is on, which the desktop decides: never taken to type a character,
// since the desktop may read them as arrows and Home. The built-in US
// layout has every such character on a key before them.
constexpr uint8 kNumLockKeys[] = {0x37, 0x38, 0x39, 0x48, 0x49, 0x4a, 0x58, 0x59, 0x5a, 0x64, 0x65};

// Each mapped key, whether it is one of them: looked up for every key of
// every table, in place of a search of the list.
constexpr std::array<bool, kNumMappedKeys> kIsNumLockKey = [] {
    std::array<bool, kNumMappedKeys> isNumLockKey{};
    for (const uint8 key : kNumLockKeys)
        isNumLockKey[key] = true;
    return isNumLockKey;
}();

// A key's whole text when it is two to four bytes long, the only texts that
// type a character beyond ASCII.
struct LongKeyText {
    int32 key;
    int32 length;
    char bytes[4];
};

// What typing looks up in a key map, found in one pass over its tables
// rather than by a search of every table for each byte and character of a
// sequence: for each table and each byte, the first key of the table whose
// text starts with that byte, or -1; and each table's long texts, in the
// order of their keys.
struct KeyMapIndex {
    std::array<std::array<int16, 256>, std::size(kCharacterTables)> firstKeys;
    std::array<std::vector<LongKeyText>, std::size(kCharacterTables)> longTexts;
};

// Answers in usedSize how many bytes of keys the tables reach.
KeyMapIndex IndexKeyMap(const key_map* map, const char* keys, size_t& usedSize) {
    KeyMapIndex index;
    // Every entry -1.
    memset(index.firstKeys.data(), 0xff, sizeof(index.firstKeys));
    usedSize = 0;
    for (size_t t = 0; t < std::size(kCharacterTables); t++) {
        const int32* offsets = map->*kCharacterTables[t].offsets;
        // Backwards, so that the first key of the table is the one kept.
        for (int32 key = kNumMappedKeys - 1; key >= 0; key--) {
            if (offsets[key] < 0 || kIsNumLockKey[static_cast<size_t>(key)])
                continue;
            // A length byte, then the key's text.
            const char* text = keys + offsets[key];
            const int32 length = static_cast<uint8>(text[0]);
            usedSize = std::max(usedSize, static_cast<size_t>(offsets[key]) + 1 + length);
            if (length != 0)
                index.firstKeys[t][static_cast<uint8>(text[1])] = static_cast<int16>(key);
            if (length >= 2 && length <= 4) {
                LongKeyText& longText = index.longTexts[t].emplace_back();
                longText.key = key;
                longText.length = length;
                memcpy(longText.bytes, text + 1, static_cast<size_t>(length));
            }
        }
        std::reverse(index.longTexts[t].begin(), index.longTexts[t].end());
    }
    return index;
}

// The index of the key map it was made from, kept for the next object built
// on the same thread: most are built while one key map is current, and
// comparing its bytes costs far less than indexing its tables again.
struct IndexedKeyMap {
    key_map map;
    // The bytes of the character buffer that the tables reach.
    std::string keys;
    KeyMapIndex index;
};

const KeyMapIndex& IndexOf(const key_map* map, const char* keys) {
    // In the static TLS that the loader keeps for add-ons: a dynamic one is
    // looked up through __tls_get_addr, which the thread sanitizer's runtime
    // mishandles in an add-on (it maps shadow memory of an absurd size and
    // the server dies as it loads a typed sequence).
    static thread_local std::unique_ptr<IndexedKeyMap> last
        __attribute__((tls_model("initial-exec")));
    // The same tables reach the same bytes of the buffer.
    if (last == nullptr || memcmp(&last->map, map, sizeof(key_map)) != 0 ||
        memcmp(last->keys.data(), keys, last->keys.size()) != 0) {
        auto indexed = std::make_unique<IndexedKeyMap>();
        indexed->map = *map;
        size_t usedSize = 0;
        indexed->index = IndexKeyMap(map, keys, usedSize);
        indexed->keys.assign(keys, usedSize);
        last = std::move(indexed);
    }
    return last->index;
}

// The first key among texts whose whole text is the character of length
// bytes, or -1.
int32 FindLongText(const std::vector<LongKeyText>& texts, const char* character, int32 length) {
    for (const LongKeyText& text : texts) {
        if (text.length == length &&
            memcmp(text.bytes, character, static_cast<size_t>(length)) == 0)
            return text.key;
    }
    return -1;
}

// The lists hold their integers in place of pointers.
void AddInt(BList& list, int32 value) {
    list.AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(value)));
}

int32 IntAt(const BList& list, int32 index) {
    return static_cast<int32>(reinterpret_cast<intptr_t>(list.ItemAt(index)));
}

void SetIntAt(BList& list, int32 index, int32 value) {
    list.RemoveItem(index);
    list.AddItem(reinterpret_cast<void*>(static_cast<intptr_t>(value)), index);
}

// A key's text as a code point, by its length alone.
int32 DecodeKeyText(const char* text) {
    const uint8* bytes = reinterpret_cast<const uint8*>(text);
    switch (strlen(text)) {
    case 1:
        return bytes[0] & 0x7f;
    case 2:
        return (bytes[0] & 0x1f) << 6 | (bytes[1] & 0x3f);
    case 3:
        return (bytes[0] & 0x0f) << 12 | (bytes[1] & 0x3f) << 6 | (bytes[2] & 0x3f);
    default:
        return 0;
    }
}

// The text one keystroke types: the sequence byte itself when no escape
// gives a code point, otherwise the code point's UTF-8 text. A code point of
// 0, a surrogate or one beyond U+10FFFF types nothing, never invalid text.
int32 KeystrokeText(int32 codePoint, char byte, char* text) {
    const uint32 c = static_cast<uint32>(codePoint);
    int32 length = 0;
    if (codePoint < 0) {
        text[length++] = byte;
    } else if (c < 0x80) {
        if (c != 0)
            text[length++] = static_cast<char>(c);
    } else if (c < 0x800) {
        text[length++] = static_cast<char>(0xc0 | c >> 6);
        text[length++] = static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        if (c < 0xd800 || c > 0xdfff) {
            text[length++] = static_cast<char>(0xe0 | c >> 12);
            text[length++] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
            text[length++] = static_cast<char>(0x80 | (c & 0x3f));
        }
    } else if (c <= 0x10ffff) {
        text[length++] = static_cast<char>(0xf0 | c >> 18);
        text[length++] = static_cast<char>(0x80 | (c >> 12 & 0x3f));
        text[length++] = static_cast<char>(0x80 | (c >> 6 & 0x3f));
        text[length++] = static_cast<char>(0x80 | (c & 0x3f));
    }
    text[length] = '\0';
    return length;
}

// The fields every keystroke replaces with one value each.
constexpr const char* kSingleValueFields[] = {"modifiers", "key", "raw_char", "states", "bytes"};

// Replaces the value of a field that holds at most one, in place where it
// has that type and size, so that a working copy reused for every keystroke
// needs no new storage.
void ReplaceValue(BMessage& message, const char* name, type_code type, const void* data,
                  ssize_t size, bool fixedSize) {
    if (message.ReplaceData(name, type, 0, data, size) == B_OK)
        return;
    message.RemoveName(name);
    message.AddData(name, type, data, size, fixedSize);
}

// One "byte" value per byte of text, none for an empty text; values are
// dropped or added one at a time so that the field keeps its storage.
void ReplaceBytes(BMessage& message, const char* text, int32 length) {
    type_code found = 0;
    int32 count = 0;
    if (length == 0 || message.GetInfo("byte", &found, &count) != B_OK || found != B_INT8_TYPE) {
        message.RemoveName("byte");
        count = 0;
    }
    while (count > length)
        message.RemoveData("byte", --count);
    for (int32 i = 0; i < length; i++) {
        const int8 value = static_cast<int8>(text[i]);
        if (i < count)
            message.ReplaceData("byte", B_INT8_TYPE, i, &value, sizeof(value));
        else
            message.AddInt8("byte", value);
    }
}

// What one keystroke's events hold in the fields it replaces.
struct Keystroke {
    int32 modifiers;
    int32 key;
    int32 rawChar;
    const uint8* states;
    // length bytes and a terminating zero.
    const char* text;
    int32 length;
};

// Gives the working copy the keystroke's values, adding and removing fields
// where they are missing, of another type or hold too many values.
void ReplaceByName(BMessage& message, const Keystroke& keystroke) {
    ReplaceValue(message, "modifiers", B_INT32_TYPE, &keystroke.modifiers, sizeof(int32), true);
    ReplaceValue(message, "key", B_INT32_TYPE, &keystroke.key, sizeof(int32), true);
    ReplaceValue(message, "raw_char", B_INT32_TYPE, &keystroke.rawChar, sizeof(int32), true);
    ReplaceBytes(message, keystroke.text, keystroke.length);
    ReplaceValue(message, "states", B_UINT8_TYPE, keystroke.states, kStateBytes, true);
    ReplaceValue(message, "bytes", B_STRING_TYPE, keystroke.text, keystroke.length + 1, false);
}

// Where the working copy keeps the replaced fields, found after a keystroke
// replaced them by name: the keystrokes after it that change no field but
// its values replace them in place, without a search by name each.
struct FieldPositions {
    int32 modifiers = -1;
    int32 key = -1;
    int32 rawChar = -1;
    int32 states = -1;
    int32 bytes = -1;
    int32 byte = -1;
    // The values "byte" holds.
    int32 byteCount = 0;
};

FieldPositions FindPositions(const BMessage& message, int32 byteCount) {
    FieldPositions at;
    at.modifiers = message.FieldIndex("modifiers");
    at.key = message.FieldIndex("key");
    at.rawChar = message.FieldIndex("raw_char");
    at.states = message.FieldIndex("states");
    at.bytes = message.FieldIndex("bytes");
    at.byte = message.FieldIndex("byte");
    at.byteCount = byteCount;
    return at;
}

// Replaces the keystroke's values at the positions found; false when the
// keystroke needs a field added or removed or a value replaced other than
// in place, which ReplaceByName then does (the values replaced here are the
// ones it would give).
bool ReplaceAt(BMessage& message, const FieldPositions& at, const Keystroke& keystroke) {
    if (at.byte < 0 || keystroke.length != at.byteCount)
        return false;
    if (message.ReplaceDataAt(at.modifiers, B_INT32_TYPE, 0, &keystroke.modifiers, sizeof(int32)) !=
            B_OK ||
        message.ReplaceDataAt(at.key, B_INT32_TYPE, 0, &keystroke.key, sizeof(int32)) != B_OK ||
        message.ReplaceDataAt(at.rawChar, B_INT32_TYPE, 0, &keystroke.rawChar, sizeof(int32)) !=
            B_OK ||
        message.ReplaceDataAt(at.states, B_UINT8_TYPE, 0, keystroke.states, kStateBytes) != B_OK ||
        message.ReplaceDataAt(at.bytes, B_STRING_TYPE, 0, keystroke.text, keystroke.length + 1) !=
            B_OK)
        return false;
    for (int32 i = 0; i < keystroke.length; i++) {
        const int8 value = static_cast<int8>(keystroke.text[i]);
        if (message.ReplaceDataAt(at.byte, B_INT8_TYPE, i, &value, sizeof(value)) != B_OK)
            return false;
    }
    return true;
}

} // namespace

void ParseEscapeWords(const char* token, int32& modifiers, int32& key, int32& codePoint) {
    const char* at = token;
    while (*at == '-')
        at++;
    bool wordStart = true;
    for (; *at != '\0'; at++) {
        if (!wordStart) {
            wordStart = *at == '-';
            continue;
        }
        wordStart = false;
        const Keyword* keyword = NULL;
        for (const Keyword& candidate : kKeywords) {
            if (strncmp(at, candidate.word, strlen(candidate.word)) == 0) {
                keyword = &candidate;
                break;
            }
        }
        if (keyword != NULL) {
            modifiers |= keyword->modifiers;
            continue;
        }
        if (key != 0)
            continue;
        // A hyphen here starts an empty word, which names no key.
        const char* end = strchr(at, '-');
        BString word(at,
                     end != NULL ? static_cast<int32>(end - at) : static_cast<int32>(strlen(at)));
        const uint8 found = FindKeyCode(word.String());
        if (found != 0) {
            key = found;
            codePoint = DecodeKeyText(GetKeyUTF8(found));
        }
    }
}

KeyStrokeSequenceCommandActuator::KeyStrokeSequenceCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fOverrides(kBlockSize), fOverrideOffsets(kBlockSize),
      fOverrideModifiers(kBlockSize), fOverrideKeyCodes(kBlockSize) {
    for (int32 i = 1; argv != NULL && i < argc && argv[i] != NULL; i++) {
        if (i > 1)
            fSeq += ' ';
        fSeq += argv[i];
    }
    ParseEscapes();
    CollapseUTF8Characters();
    GenerateKeyCodes();
}

KeyStrokeSequenceCommandActuator::KeyStrokeSequenceCommandActuator(BMessage* archive)
    : CommandActuator(archive), fOverrides(kBlockSize), fOverrideOffsets(kBlockSize),
      fOverrideModifiers(kBlockSize), fOverrideKeyCodes(kBlockSize) {
    const char* sequence = NULL;
    if (archive->FindString("sequence", &sequence) == B_OK)
        fSeq = sequence;
    int32 offset = 0;
    for (int32 i = 0; archive->FindInt32("ooffsets", i, &offset) == B_OK; i++) {
        int32 codePoint = ' ';
        int32 modifiers = -1;
        int32 key = 0;
        archive->FindInt32("overrides", i, &codePoint);
        archive->FindInt32("omods", i, &modifiers);
        archive->FindInt32("okeys", i, &key);
        AddInt(fOverrideOffsets, offset);
        AddInt(fOverrides, codePoint);
        AddInt(fOverrideModifiers, modifiers);
        AddInt(fOverrideKeyCodes, key);
    }
    GenerateKeyCodes();
}

KeyStrokeSequenceCommandActuator::~KeyStrokeSequenceCommandActuator() = default;

status_t KeyStrokeSequenceCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    into->AddString("sequence", fSeq);
    for (int32 i = 0; i < fOverrideOffsets.CountItems(); i++) {
        if (into->AddInt32("ooffsets", IntAt(fOverrideOffsets, i)) != B_OK ||
            into->AddInt32("overrides", IntAt(fOverrides, i)) != B_OK ||
            into->AddInt32("omods", IntAt(fOverrideModifiers, i)) != B_OK ||
            into->AddInt32("okeys", IntAt(fOverrideKeyCodes, i)) != B_OK)
            status = B_ERROR;
    }
    return status;
}

BArchivable* KeyStrokeSequenceCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "KeyStrokeSequenceCommandActuator"))
        return NULL;
    return new KeyStrokeSequenceCommandActuator(archive);
}

void KeyStrokeSequenceCommandActuator::ParseEscapes() {
    for (;;) {
        const int32 open = fSeq.FindFirst("$$");
        if (open < 0)
            return;
        const int32 close = fSeq.FindFirst("$$", open + 2);
        if (close < 0)
            return;
        BString token;
        fSeq.CopyInto(token, open + 2, close - open - 2);
        token.ToLower();

        int32 codePoint = 0;
        int32 modifiers = 0;
        int32 key = 0;
        if (token.FindFirst('-') < 0 &&
            (token.Length() == 0 || (token[0] >= '0' && token[0] <= '9'))) {
            // The number ends at the closing marker at the latest.
            codePoint = static_cast<int32>(strtol(fSeq.String() + open + 2, NULL, 0));
            modifiers = -1;
        } else {
            ParseEscapeWords(token.String(), modifiers, key, codePoint);
            // Letter keys are named in upper case: the shift bit decides.
            const bool shift = (modifiers & B_SHIFT_KEY) != 0;
            if (codePoint >= 'A' && codePoint <= 'Z' && !shift)
                codePoint += 0x20;
            else if (codePoint >= 'a' && codePoint <= 'z' && shift)
                codePoint -= 0x20;
        }
        if (codePoint == 0)
            codePoint = ' ';
        AddEscape(open, close + 2 - open, codePoint, modifiers, key);
    }
}

void KeyStrokeSequenceCommandActuator::CollapseUTF8Characters() {
    for (int32 i = 0; i < fSeq.Length(); i++) {
        int32 length = 0;
        const int32 codePoint = BPrivate::DecodeUTF8Character(fSeq.String() + i, &length);
        if (codePoint >= 0)
            AddEscape(i, length, codePoint, -1, 0);
    }
}

void KeyStrokeSequenceCommandActuator::AddEscape(int32 offset, int32 length, int32 codePoint,
                                                 int32 modifiers, int32 key) {
    for (int32 i = 0; i < fOverrideOffsets.CountItems(); i++) {
        const int32 recorded = IntAt(fOverrideOffsets, i);
        if (recorded > offset)
            SetIntAt(fOverrideOffsets, i, recorded - (length - 1));
    }
    AddInt(fOverrides, codePoint);
    AddInt(fOverrideOffsets, offset);
    AddInt(fOverrideModifiers, modifiers);
    AddInt(fOverrideKeyCodes, key);

    BString rest;
    fSeq.CopyInto(rest, offset + length, fSeq.Length() - offset - length);
    fSeq.Truncate(offset);
    fSeq += codePoint >= 1 && codePoint <= 126 ? static_cast<char>(codePoint) : ' ';
    fSeq += rest;
}

int32 KeyStrokeSequenceCommandActuator::FindEscape(int32 offset) const {
    return offset >= 0 && offset < fSeq.Length() ? fEscapeAt[static_cast<size_t>(offset)] : -1;
}

void KeyStrokeSequenceCommandActuator::GenerateKeyCodes() {
    const int32 length = fSeq.Length();
    fStates.reset(new uint8[static_cast<size_t>(length) * kStateBytes]());
    fKeyCodes.reset(new int32[static_cast<size_t>(length)]());
    fModCodes.reset(new int32[static_cast<size_t>(length)]());
    fEscapeAt.reset(new int32[static_cast<size_t>(length)]);
    std::fill(fEscapeAt.get(), fEscapeAt.get() + length, -1);
    // An archive may give offsets outside the sequence; those are never used.
    for (int32 escape = 0; escape < fOverrideOffsets.CountItems(); escape++) {
        const int32 offset = IntAt(fOverrideOffsets, escape);
        if (offset >= 0 && offset < length)
            fEscapeAt[static_cast<size_t>(offset)] = escape;
    }

    key_map* map = NULL;
    char* keys = NULL;
    get_key_map(&map, &keys);
    const bool haveMap = map != NULL && keys != NULL;
    static const KeyMapIndex kNoIndex{};
    const KeyMapIndex& index = haveMap ? IndexOf(map, keys) : kNoIndex;
    for (int32 i = 0; i < length; i++) {
        const int32 escape = FindEscape(i);
        int32 namedKey = escape >= 0 ? IntAt(fOverrideKeyCodes, escape) : 0;
        const int32 givenModifiers = escape >= 0 ? IntAt(fOverrideModifiers, escape) : -1;
        uint8* states = fStates.get() + static_cast<size_t>(i) * kStateBytes;

        // A character beyond ASCII that a key of the layout types is typed
        // by that key, not by the key of its placeholder byte.
        const int32 codePoint = escape >= 0 ? IntAt(fOverrides, escape) : -1;
        bool typedByItsKey = false;
        if (namedKey == 0 && haveMap && codePoint >= 0x80 && givenModifiers == -1) {
            char text[kMaxTextBytes];
            const int32 textLength = KeystrokeText(codePoint, ' ', text);
            for (size_t t = 0; t < index.longTexts.size(); t++) {
                const int32 key = FindLongText(index.longTexts[t], text, textLength);
                if (key >= 0) {
                    MarkKey(map, states, key, fModCodes[i], kCharacterTables[t].modifiers);
                    fKeyCodes[i] = key;
                    typedByItsKey = true;
                    break;
                }
            }
        }
        if (namedKey == 0 && haveMap && !typedByItsKey) {
            for (size_t t = 0; t < index.firstKeys.size(); t++) {
                const int32 key = index.firstKeys[t][static_cast<uint8>(fSeq[i])];
                if (key >= 0) {
                    MarkKey(map, states, key, fModCodes[i], kCharacterTables[t].modifiers);
                    fKeyCodes[i] = key;
                    break;
                }
            }
        }
        if (givenModifiers != -1) {
            // The escape's modifier keys replace those the lookup found.
            fModCodes[i] = givenModifiers;
            if (haveMap) {
                for (const ModifierKey& modifier : kModifierKeys)
                    SetStateBit(states, map->*modifier.key, false);
                for (const ModifierKey& modifier : kModifierKeys) {
                    if ((givenModifiers & modifier.bit) != 0)
                        SetStateBit(states, map->*modifier.key);
                }
            }
        }
        if (namedKey != 0) {
            // Negative codes, read from an archive, are outside the map too.
            if (static_cast<uint32>(namedKey) >= kNumMappedKeys)
                namedKey = 0;
            fKeyCodes[i] = namedKey;
            SetStateBit(states, static_cast<uint32>(namedKey));
        }
    }
    free(map);
    free(keys);
}

void KeyStrokeSequenceCommandActuator::MarkKey(const key_map* map, uint8* states, int32 key,
                                               int32& modifiers, int32 tableModifiers) const {
    SetStateBit(states, static_cast<uint32>(key));
    for (const ModifierKey& modifier : kTableModifierKeys) {
        if ((tableModifiers & modifier.bit) != 0)
            SetStateBit(states, map->*modifier.key);
    }
    modifiers = tableModifiers;
}

void KeyStrokeSequenceCommandActuator::SetStateBit(uint8* states, uint32 key, bool on) const {
    if (key >= kNumMappedKeys)
        return;
    const uint8 mask = static_cast<uint8>(0x80 >> (key % 8));
    if (on)
        states[key / 8] |= mask;
    else
        states[key / 8] &= static_cast<uint8>(~mask);
}

filter_result KeyStrokeSequenceCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents,
                                                         void**, BMessage*) {
    // The hotkey's key-up goes with the key-down it replaced.
    if (!IsKeyDown(keyMsg))
        return B_SKIP_MESSAGE;
    BMessage working(*keyMsg);
    for (const char* name : kSingleValueFields) {
        int32 count = 0;
        if (working.GetInfo(name, NULL, &count) == B_OK && count > 1)
            working.RemoveName(name);
    }
    FieldPositions at;
    for (int32 i = 0; i < fSeq.Length(); i++) {
        const char byte = fSeq[i];
        const int32 escape = FindEscape(i);
        char text[kMaxTextBytes];
        const int32 length =
            KeystrokeText(escape >= 0 ? IntAt(fOverrides, escape) : -1, byte, text);
        const Keystroke keystroke{fModCodes[i],
                                  fKeyCodes[i],
                                  static_cast<signed char>(byte),
                                  fStates.get() + static_cast<size_t>(i) * kStateBytes,
                                  text,
                                  length};
        if (!ReplaceAt(working, at, keystroke)) {
            ReplaceByName(working, keystroke);
            at = FindPositions(working, length);
        }

        working.what = B_KEY_DOWN;
        outEvents->AddItem(new BMessage(working));
        working.what = B_KEY_UP;
        outEvents->AddItem(new BMessage(working));
    }
    return B_DISPATCH_MESSAGE;
}
