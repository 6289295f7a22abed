// Both directions of the JSON form of a message. A message is
//   {"what": <code>, "fields": {<name>: {"type": <type>, "values": [...]}, ...}}
// with fields in the order they were added; docs/message-json.md has the
// whole form. The reader is strict: unknown keys, duplicate keys, values out
// of range and pointers are refused with a message that names the place.
#include "MessageJson.h"

#include <MessageField.h>
#include <NameIndex.h>
#include <PrintableText.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace BPrivate {

namespace {

using Json = nlohmann::ordered_json;

// Nested messages are bounded like those of the flattened form, so hostile
// text cannot exhaust the stack. Each level of message nesting is four
// levels of JSON (message, fields, field, values).
constexpr int kMaxMessageNesting = 64;
constexpr int kMaxJsonDepth = 4 * kMaxMessageNesting + 4;

// A messenger's data: team, port and handler token as little-endian int32
// values, as in the flattened form.
constexpr size_t kMessengerSize = 12;

enum class Kind { Bool, Signed, Unsigned, Float, String, Point, Rect, Pointer, Messenger, Message };

struct TypeInfo {
    type_code type;
    Kind kind;
    const char* name;
    size_t size; // of one value, for the kinds stored as plain bytes
};

constexpr TypeInfo kTypes[] = {
    {B_BOOL_TYPE, Kind::Bool, "bool", 1},
    {B_INT8_TYPE, Kind::Signed, "int8", 1},
    {B_INT16_TYPE, Kind::Signed, "int16", 2},
    {B_INT32_TYPE, Kind::Signed, "int32", 4},
    {B_INT64_TYPE, Kind::Signed, "int64", 8},
    {B_UINT8_TYPE, Kind::Unsigned, "uint8", 1},
    {B_UINT16_TYPE, Kind::Unsigned, "uint16", 2},
    {B_UINT32_TYPE, Kind::Unsigned, "uint32", 4},
    {B_UINT64_TYPE, Kind::Unsigned, "uint64", 8},
    {B_FLOAT_TYPE, Kind::Float, "float", 4},
    {B_DOUBLE_TYPE, Kind::Float, "double", 8},
    {B_STRING_TYPE, Kind::String, "string", 0},
    {B_POINT_TYPE, Kind::Point, "point", 0},
    {B_RECT_TYPE, Kind::Rect, "rect", 0},
    {B_POINTER_TYPE, Kind::Pointer, "pointer", 0},
    {B_MESSENGER_TYPE, Kind::Messenger, "messenger", kMessengerSize},
    {B_MESSAGE_TYPE, Kind::Message, "message", 0},
};

const TypeInfo* FindType(type_code type) {
    for (const TypeInfo& info : kTypes)
        if (info.type == type)
            return &info;
    return nullptr;
}

const TypeInfo* FindTypeNamed(std::string_view name) {
    for (const TypeInfo& info : kTypes)
        if (name == info.name)
            return &info;
    return nullptr;
}

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Writing ----

// A four-character code as text, with no allocation.
struct CodeText {
    explicit CodeText(uint32 code)
        : bytes{static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                static_cast<char>(code >> 8), static_cast<char>(code)} {}
    operator std::string_view() const { return {bytes.data(), bytes.size()}; }
    std::array<char, 4> bytes;
};

bool IsPrintableCode(uint32 code) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        uint8 byte = static_cast<uint8>(code >> shift);
        if (byte < 0x20 || byte > 0x7e)
            return false;
    }
    return true;
}

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        uint8 lead = static_cast<uint8>(text[i]);
        size_t length;
        uint32 codePoint;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            uint8 next = static_cast<uint8>(text[i + k]);
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        static constexpr uint32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < kSmallest[length] || codePoint > 0x10ffff ||
            (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

template <typename T> T Load(const void* data) {
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Writes JSON text as it goes, with no tree and no allocation but the text's
// own: an input server writes a line per event. The text is what the
// library's dump makes of the same values (compact with a negative indent,
// else "key": value and one item a line), so either may read or compare it.
// It is appended to *text, which holds it whole once the writer is gone.
class JsonWriter {
public:
    JsonWriter(std::string* text, int indent)
        : fText(*text), fAt(text->data() + text->size()), fEnd(fAt), fIndent(indent) {}
    ~JsonWriter() { fText.resize(Written()); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    [[gnu::always_inline]] void BeginObject() { Open('{'); }
    [[gnu::always_inline]] void BeginArray() { Open('['); }
    [[gnu::always_inline]] void End() {
        fDepth--;
        bool empty = fOpen[fDepth].items == 0;
        char closer = fOpen[fDepth].closer;
        if (!empty)
            NewLine();
        Put(closer);
    }
    void Key(std::string_view name) {
        Item();
        Quoted(name);
        AfterKey();
    }
    // A key of the format's own: plain ASCII that needs no escape.
    [[gnu::always_inline]] void FormatKey(std::string_view name) {
        Item();
        PutPlainQuoted(name);
        AfterKey();
    }

    void String(std::string_view text) {
        Item();
        Quoted(text);
    }

    bool Compact() const { return fIndent < 0; }
    // When Compact: {"type":"<typeName>","values":[ at once, for a name
    // that needs no escape.
    void BeginCompactField(std::string_view typeName) {
        constexpr std::string_view kType = R"({"type":")";
        constexpr std::string_view kValues = R"(","values":[)";
        Item();
        char* room = Room(kType.size() + typeName.size() + kValues.size());
        std::memcpy(room, kType.data(), kType.size());
        std::memcpy(room + kType.size(), typeName.data(), typeName.size());
        std::memcpy(room + kType.size() + typeName.size(), kValues.data(), kValues.size());
        fOpen[fDepth++] = {'}', 2};
        fOpen[fDepth++] = {']', 0};
    }
    // The same for text known to be UTF-8.
    void Utf8String(std::string_view text) {
        Item();
        QuotedUtf8(text);
    }
    // Bytes as a string of two lowercase hex digits each.
    void Hex(const void* data, size_t size) {
        Item();
        char* room = Room(size * 2 + 2);
        const uint8* bytes = static_cast<const uint8*>(data);
        *room++ = '"';
        for (size_t i = 0; i < size; ++i) {
            *room++ = kHexDigits[bytes[i] >> 4];
            *room++ = kHexDigits[bytes[i] & 0xf];
        }
        *room = '"';
    }
    void Bool(bool value) {
        Item();
        Put(value ? std::string_view("true") : std::string_view("false"));
    }
    template <typename Integer> void Number(Integer value) {
        Item();
        // Digits straight into the text; what they leave unused is given back.
        constexpr size_t kMostDigits = 24;
        char* room = Room(kMostDigits);
        fAt = std::to_chars(room, room + kMostDigits, value).ptr;
    }
    // A finite number, in the library's own shortest form ("0.1", "1e+20").
    void Double(double value) {
        Item();
        Put(Json(value).dump());
    }

private:
    struct Container {
        char closer;
        int items;
    };

    [[gnu::always_inline]] void AfterKey() {
        if (fIndent >= 0)
            Put(std::string_view(": "));
        else
            Put(':');
        fAfterKey = true;
    }
    [[gnu::always_inline]] void Open(char opener) {
        Item();
        Put(opener);
        fOpen[fDepth++] = {opener == '{' ? '}' : ']', 0};
    }
    // Before a value, or a key: the separator from the item before.
    [[gnu::always_inline]] void Item() {
        if (fAfterKey) {
            fAfterKey = false;
            return;
        }
        if (fDepth == 0)
            return;
        if (fOpen[fDepth - 1].items++ > 0)
            Put(',');
        NewLine();
    }
    void NewLine() {
        if (fIndent < 0)
            return;
        size_t spaces = fDepth * size_t(fIndent);
        char* room = Room(1 + spaces);
        room[0] = '\n';
        std::memset(room + 1, ' ', spaces);
    }
    void Quoted(std::string_view text) {
        // Most names are plain ASCII, which needs neither check nor escape.
        if (IsPlainAscii(text))
            PutPlainQuoted(text);
        // Text that is not UTF-8 (only a field name can be) is shown with
        // replacement characters rather than refused: the output is for
        // reading. The library knows how it replaces.
        else if (IsValidUtf8(text))
            QuotedUtf8(text);
        else
            Put(Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace));
    }
    static bool IsPlainAscii(std::string_view text) {
        for (char byte : text)
            if (!kPlainAscii[static_cast<uint8>(byte)])
                return false;
        return true;
    }
    // text between quotes, as it is, in one copy.
    [[gnu::always_inline]] void PutPlainQuoted(std::string_view text) {
        char* room = Room(text.size() + 2);
        room[0] = '"';
        std::memcpy(room + 1, text.data(), text.size());
        room[text.size() + 1] = '"';
    }
    void QuotedUtf8(std::string_view text) {
        if (IsPlainAscii(text))
            return PutPlainQuoted(text);
        Put('"');
        size_t plain = 0; // the start of the run of bytes that need no escape
        for (size_t i = 0; i < text.size(); ++i) {
            uint8 byte = static_cast<uint8>(text[i]);
            if (byte >= 0x20 && byte != '"' && byte != '\\')
                continue;
            Put(text.substr(plain, i - plain));
            plain = i + 1;
            AppendEscape(byte);
        }
        Put(text.substr(plain));
        Put('"');
    }
    // The escape of a control byte, a quote or a backslash.
    void AppendEscape(uint8 byte) {
        switch (byte) {
        case '"':
            Put("\\\"");
            break;
        case '\\':
            Put("\\\\");
            break;
        case '\b':
            Put("\\b");
            break;
        case '\f':
            Put("\\f");
            break;
        case '\n':
            Put("\\n");
            break;
        case '\r':
            Put("\\r");
            break;
        case '\t':
            Put("\\t");
            break;
        default:
            Put("\\u00");
            Put(kHexDigits[byte >> 4]);
            Put(kHexDigits[byte & 0xf]);
        }
    }

    // The text is written into fText's own bytes from fAt to fEnd, which
    // grow in steps (the string's capacity doubles as it must); one resize
    // at the end cuts it to what was written.
    [[gnu::always_inline]] char* Room(size_t size) {
        if (size_t(fEnd - fAt) < size) [[unlikely]]
            Grow(size);
        char* room = fAt;
        fAt += size;
        return room;
    }
    [[gnu::noinline]] void Grow(size_t size) {
        size_t written = Written();
        fText.resize(written + size + kRoomStep);
        fAt = fText.data() + written;
        fEnd = fText.data() + fText.size();
    }
    size_t Written() const { return size_t(fAt - fText.data()); }
    [[gnu::always_inline]] void Put(char byte) { *Room(1) = byte; }
    void Put(std::string_view bytes) {
        if (!bytes.empty())
            std::memcpy(Room(bytes.size()), bytes.data(), bytes.size());
    }

    // Enough for most event lines at once.
    static constexpr size_t kRoomStep = 512;
    static constexpr char kHexDigits[] = "0123456789abcdef";
    // The bytes written as they are between quotes: printable ASCII but the
    // quote and the backslash.
    static constexpr std::array<bool, 256> kPlainAscii = [] {
        std::array<bool, 256> plain{};
        for (int byte = 0x20; byte < 0x7f; ++byte)
            plain[size_t(byte)] = byte != '"' && byte != '\\';
        return plain;
    }();

    std::string& fText;
    char* fAt;
    char* fEnd;
    const int fIndent;
    // The containers open, innermost last: a message's own four levels
    // (message, fields, field, values) for each level of nesting, and a few
    // more for a value's own brackets.
    std::array<Container, kMaxJsonDepth + 8> fOpen;
    size_t fDepth = 0;
    bool fAfterKey = false;
};

void WriteCode(JsonWriter& out, uint32 code) {
    if (IsPrintableCode(code))
        out.String(CodeText(code));
    else
        out.Number(code);
}

// info: the type's, when it is one of the platform's.
void WriteType(JsonWriter& out, type_code type, const TypeInfo* info) {
    if (info != nullptr)
        out.String(info->name);
    // A four-character code that spells one of the names is written as a
    // number, so that the name always means the platform's type.
    else if (IsPrintableCode(type) && FindTypeNamed(CodeText(type)) == nullptr)
        out.String(CodeText(type));
    else
        out.Number(type);
}

void WriteDouble(JsonWriter& out, double value) {
    if (std::isnan(value))
        out.String("nan");
    else if (std::isinf(value))
        out.String(value > 0 ? "inf" : "-inf");
    else
        out.Double(value);
}

void WriteFloat(JsonWriter& out, float value) {
    if (!std::isfinite(value))
        return WriteDouble(out, static_cast<double>(value));
    // The shortest text that reads back as the same float, so 0.1f is
    // written 0.1 and not 0.10000000149011612.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.Double(std::strtod(std::string(text, end).c_str(), nullptr));
}

void WritePlainValue(JsonWriter& out, const TypeInfo& info, const void* data) {
    switch (info.type) {
    case B_BOOL_TYPE:
        return out.Bool(Load<uint8>(data) != 0);
    case B_INT8_TYPE:
        return out.Number(Load<int8>(data));
    case B_INT16_TYPE:
        return out.Number(Load<int16>(data));
    case B_INT32_TYPE:
        return out.Number(Load<int32>(data));
    case B_INT64_TYPE:
        return out.Number(Load<int64>(data));
    case B_UINT8_TYPE:
        return out.Number(Load<uint8>(data));
    case B_UINT16_TYPE:
        return out.Number(Load<uint16>(data));
    case B_UINT32_TYPE:
        return out.Number(Load<uint32>(data));
    case B_UINT64_TYPE:
        return out.Number(Load<uint64>(data));
    case B_FLOAT_TYPE:
        return WriteFloat(out, Load<float>(data));
    case B_DOUBLE_TYPE:
        return WriteDouble(out, Load<double>(data));
    case B_MESSENGER_TYPE: {
        const uint8* bytes = static_cast<const uint8*>(data);
        auto word = [bytes](int index) {
            uint32 value = 0;
            for (int k = 3; k >= 0; --k)
                value = (value << 8) | bytes[index * 4 + k];
            return static_cast<int32>(value);
        };
        out.BeginObject();
        out.FormatKey("team");
        out.Number(word(0));
        out.FormatKey("port");
        out.Number(word(1));
        out.FormatKey("handler");
        out.Number(word(2));
        return out.End();
    }
    default:
        return out.Hex(data, info.size);
    }
}

void WriteMessage(JsonWriter& out, const BMessage& message);

// Calls visit(index, name, type, count) for each field in order.
template <typename Visit> void ForEachField(const BMessage& message, Visit visit) {
    int32 fieldCount = message.CountNames(B_ANY_TYPE);
    for (int32 index = 0; index < fieldCount; ++index) {
        const char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        if (message.GetInfo(B_ANY_TYPE, index, &name, &type, &count) != B_OK)
            break;
        visit(index, name, type, count);
    }
}

void WriteField(JsonWriter& out, const BMessage& message, const char* name, type_code type,
                int32 count) {
    const TypeInfo* info = FindType(type);
    Kind kind = info != nullptr ? info->kind : Kind::Unsigned;
    if (info != nullptr && out.Compact()) {
        out.BeginCompactField(info->name);
    } else {
        out.BeginObject();
        out.FormatKey("type");
        WriteType(out, type, info);
        out.FormatKey("values");
        out.BeginArray();
    }
    bool sameSize = true;
    ssize_t firstSize = -1;
    for (int32 index = 0; index < count; ++index) {
        switch (kind) {
        case Kind::String: {
            const char* text = nullptr;
            message.FindString(name, index, &text);
            std::string_view view = text != nullptr ? text : "";
            if (IsValidUtf8(view)) {
                out.Utf8String(view);
            } else {
                out.BeginObject();
                out.FormatKey("hex");
                out.Hex(view.data(), view.size());
                out.End();
            }
            break;
        }
        case Kind::Point: {
            BPoint point;
            message.FindPoint(name, index, &point);
            out.BeginArray();
            WriteFloat(out, point.x);
            WriteFloat(out, point.y);
            out.End();
            break;
        }
        case Kind::Rect: {
            BRect rect;
            message.FindRect(name, index, &rect);
            out.BeginArray();
            WriteFloat(out, rect.left);
            WriteFloat(out, rect.top);
            WriteFloat(out, rect.right);
            WriteFloat(out, rect.bottom);
            out.End();
            break;
        }
        case Kind::Pointer: {
            void* pointer = nullptr;
            message.FindPointer(name, index, &pointer);
            char text[2 + 2 * sizeof(uintptr_t) + 1];
            std::snprintf(text, sizeof text, "0x%jx",
                          static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(pointer)));
            out.String(text);
            break;
        }
        case Kind::Message: {
            BMessage nested;
            message.FindMessage(name, index, &nested);
            WriteMessage(out, nested);
            break;
        }
        default: {
            const void* data = nullptr;
            ssize_t size = 0;
            message.FindData(name, type, index, &data, &size);
            if (firstSize < 0)
                firstSize = size;
            sameSize = sameSize && size == firstSize;
            if (info != nullptr && data != nullptr && static_cast<size_t>(size) == info->size)
                WritePlainValue(out, *info, data);
            else
                out.Hex(data, data != nullptr ? static_cast<size_t>(size) : 0);
            break;
        }
        }
    }
    out.End();
    if (!sameSize) {
        out.FormatKey("fixed");
        out.Bool(false);
    }
    out.End();
}

void WriteMessage(JsonWriter& out, const BMessage& message) {
    out.BeginObject();
    out.FormatKey("what");
    WriteCode(out, message.what);
    out.FormatKey("fields");
    out.BeginObject();
    ForEachField(message, [&](int32, const char* name, type_code type, int32 count) {
        out.Key(name);
        WriteField(out, message, name, type, count);
    });
    out.End();
    out.End();
}

// {"<kind>":<message>}, as one line, appended to *text.
void AppendWrappedLine(const char* kind, const BMessage& message, std::string* text) {
    JsonWriter out(text, -1);
    out.BeginObject();
    out.FormatKey(kind);
    WriteMessage(out, message);
    out.End();
}

// ---- Reading ----

// Builds the tree as the library's own parser does, with the reader's checks
// made as the text is read: no object holds a key twice, nothing is nested
// deeper than kMaxJsonDepth. Since a key twice is refused, a key is appended
// to its object without looking for it there, so that an object of many keys
// is read in time linear in them.
class StrictTreeBuilder {
public:
    explicit StrictTreeBuilder(Json* root) : fRoot(*root) {}

    bool null() { return Value(nullptr); }
    bool boolean(bool value) { return Value(value); }
    bool number_integer(Json::number_integer_t value) { return Value(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return Value(value); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return Value(value); }
    bool string(Json::string_t& value) { return Value(std::move(value)); }
    bool binary(Json::binary_t& value) { return Value(std::move(value)); }
    bool start_object(size_t) {
        Open(Json::value_t::object);
        fKeysOfOpenObjects.emplace_back();
        return true;
    }
    bool start_array(size_t) {
        Open(Json::value_t::array);
        return true;
    }
    bool key(Json::string_t& name) {
        CheckDepth();
        auto& members =
            static_cast<Json::object_t::Container&>(fOpen.back()->get_ref<Json::object_t&>());
        NameIndex& keys = fKeysOfOpenObjects.back();
        auto keyAt = [&members](uint32 position) {
            return std::string_view(members[position].first);
        };
        if (keys.Find(name, keyAt) != NameIndex::kNotFound)
            throw JsonError("duplicate key \"" + BPrivate::PrintableText(name) + "\"");
        keys.Add(name, static_cast<uint32>(members.size()));
        fMember = &members.emplace_back(name, nullptr).second;
        return true;
    }
    bool end_object() {
        fKeysOfOpenObjects.pop_back();
        fOpen.pop_back();
        return true;
    }
    bool end_array() {
        fOpen.pop_back();
        return true;
    }
    // Text that is not JSON ends the reading with the library's own error.
    template <typename Error> bool parse_error(size_t, const std::string&, const Error& error) {
        throw error;
    }

private:
    // A value, a key or a container opened inside kMaxJsonDepth open ones
    // is one too deep.
    void CheckDepth() const {
        if (fOpen.size() > size_t(kMaxJsonDepth))
            throw JsonError("nested too deeply");
    }
    template <typename T> bool Value(T&& value) {
        CheckDepth();
        Place(Json(std::forward<T>(value)));
        return true;
    }
    void Open(Json::value_t kind) {
        CheckDepth();
        fOpen.push_back(Place(Json(kind)));
    }
    // Puts value in the container open innermost (for an object, at the
    // key just read), or makes it the root; answers where it now is.
    Json* Place(Json&& value) {
        if (fOpen.empty()) {
            fRoot = std::move(value);
            return &fRoot;
        }
        if (fOpen.back()->is_array()) {
            auto& items = fOpen.back()->get_ref<Json::array_t&>();
            return &items.emplace_back(std::move(value));
        }
        *fMember = std::move(value);
        return fMember;
    }

    Json& fRoot;
    // The containers open, innermost last. Each is the last item of the one
    // before it, so that nothing is added to their parents while they are
    // open and they stay where they are.
    std::vector<Json*> fOpen;
    std::vector<NameIndex> fKeysOfOpenObjects;
    Json* fMember = nullptr;
};

Json ParseStrict(std::string_view text) {
    Json root;
    StrictTreeBuilder builder(&root);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return root;
}

void RefuseUnknownKeys(const Json& object, std::initializer_list<const char*> known,
                       const std::string& where) {
    for (const auto& item : object.items()) {
        bool isKnown = false;
        for (const char* key : known)
            isKnown = isKnown || item.key() == key;
        if (!isKnown)
            throw JsonError(where + "unknown key \"" + BPrivate::PrintableText(item.key()) + "\"");
    }
}

uint32 CodeFromJson(const Json& value, const std::string& what) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.size() != 4)
            throw JsonError(what + " must be four characters or a number, not \"" +
                            BPrivate::PrintableText(text) + "\"");
        uint32 code = 0;
        for (char c : text)
            code = (code << 8) | static_cast<uint8>(c);
        return code;
    }
    if (value.is_number_unsigned() && value.get<uint64>() <= std::numeric_limits<uint32>::max())
        return static_cast<uint32>(value.get<uint64>());
    if (value.is_number_integer() && !value.is_number_unsigned())
        throw JsonError(what + " must not be negative");
    throw JsonError(what + " must be four characters or a number from 0 to 4294967295");
}

type_code TypeFromJson(const Json& value) {
    if (value.is_string())
        if (const TypeInfo* info = FindTypeNamed(value.get_ref<const std::string&>()))
            return info->type;
    return CodeFromJson(value, "the type");
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string BytesFromHex(const std::string& text) {
    if (text.size() % 2 != 0)
        throw JsonError("hex data \"" + BPrivate::PrintableText(text) +
                        "\" has an odd number of digits");
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            throw JsonError("\"" + BPrivate::PrintableText(text) + "\" is not hex data");
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

template <typename T> std::string Bytes(T value) {
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

template <typename T> T IntegerFromJson(const Json& value) {
    using Limits = std::numeric_limits<T>;
    bool inRange = false;
    if (value.is_number_unsigned()) {
        inRange = value.get<uint64>() <= static_cast<uint64>(Limits::max());
    } else if (value.is_number_integer()) {
        int64 number = value.get<int64>();
        inRange = number >= static_cast<int64>(Limits::min()) &&
                  (number < 0 || static_cast<uint64>(number) <= static_cast<uint64>(Limits::max()));
    }
    if (!inRange)
        throw JsonError("expected an integer from " + std::to_string(Limits::min()) + " to " +
                        std::to_string(Limits::max()) + " or hex data");
    return value.get<T>();
}

double FloatFromJson(const Json& value) {
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text == "nan")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == "inf")
            return std::numeric_limits<double>::infinity();
        if (text == "-inf")
            return -std::numeric_limits<double>::infinity();
    }
    throw JsonError("expected a number, \"nan\", \"inf\", \"-inf\" or hex data");
}

float SingleFromJson(const Json& value) {
    double number = FloatFromJson(value);
    // The shortest text of the largest float (3.4028235e+38) reads as a
    // double just above it; only what would round to infinity is out of
    // range: half a unit beyond the largest float and more.
    constexpr double kBeyondFloat = 0x1.ffffffp127;
    if (std::isfinite(number) && std::fabs(number) >= kBeyondFloat)
        throw JsonError("number out of the range of a float");
    return static_cast<float>(number);
}

std::vector<float> FloatsFromJson(const Json& value, size_t count, const char* what) {
    if (!value.is_array() || value.size() != count)
        throw JsonError(std::string("expected ") + what);
    std::vector<float> numbers;
    for (const Json& item : value)
        numbers.push_back(SingleFromJson(item));
    return numbers;
}

// The bytes of one value of a kind stored as plain bytes: a number (or
// true/false, or a messenger object) of the type's own size, or hex data of
// any size. A type the platform does not know takes hex data only.
std::string PlainValueFromJson(const TypeInfo* info, const Json& value) {
    if (info != nullptr && info->kind == Kind::Messenger && value.is_object()) {
        RefuseUnknownKeys(value, {"team", "port", "handler"}, "");
        std::string bytes;
        for (const char* key : {"team", "port", "handler"}) {
            if (!value.contains(key))
                throw JsonError(std::string("a messenger needs \"") + key + "\"");
            uint32 word = static_cast<uint32>(IntegerFromJson<int32>(value[key]));
            for (int k = 0; k < 4; ++k)
                bytes += static_cast<char>(word >> (8 * k));
        }
        return bytes;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        bool special = text == "nan" || text == "inf" || text == "-inf";
        if (info != nullptr && info->kind == Kind::Float && special)
            return info->type == B_FLOAT_TYPE ? Bytes(SingleFromJson(value))
                                              : Bytes(FloatFromJson(value));
        // A number in quotes is the usual slip: name it, rather than how
        // the text fails as hex data.
        bool numeric =
            info != nullptr && (info->kind == Kind::Signed || info->kind == Kind::Unsigned ||
                                info->kind == Kind::Float);
        size_t required = numeric ? BPrivate::message_value_size(info->type) : 0;
        bool hex = text.size() % 2 == 0 &&
                   std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
        if (numeric && (!hex || (required != 0 && text.size() != 2 * required)))
            throw JsonError(std::string("the type ") + info->name +
                            " wants a number, got the string \"" + BPrivate::PrintableText(text) +
                            "\" (write the number without quotes; a string here is read as hex "
                            "data" +
                            (required != 0 ? ", " + std::to_string(2 * required) + " digits" : "") +
                            ")");
        return BytesFromHex(text);
    }
    if (info == nullptr)
        throw JsonError("expected hex data");
    switch (info->type) {
    case B_BOOL_TYPE:
        if (!value.is_boolean())
            throw JsonError("expected true, false or hex data");
        return Bytes<uint8>(value.get<bool>() ? 1 : 0);
    case B_INT8_TYPE:
        return Bytes(IntegerFromJson<int8>(value));
    case B_INT16_TYPE:
        return Bytes(IntegerFromJson<int16>(value));
    case B_INT32_TYPE:
        return Bytes(IntegerFromJson<int32>(value));
    case B_INT64_TYPE:
        return Bytes(IntegerFromJson<int64>(value));
    case B_UINT8_TYPE:
        return Bytes(IntegerFromJson<uint8>(value));
    case B_UINT16_TYPE:
        return Bytes(IntegerFromJson<uint16>(value));
    case B_UINT32_TYPE:
        return Bytes(IntegerFromJson<uint32>(value));
    case B_UINT64_TYPE:
        return Bytes(IntegerFromJson<uint64>(value));
    case B_FLOAT_TYPE:
        return Bytes(SingleFromJson(value));
    case B_DOUBLE_TYPE:
        return Bytes(FloatFromJson(value));
    default:
        throw JsonError("expected a messenger object or hex data");
    }
}

void CheckAdded(status_t status) {
    if (status != B_OK)
        throw JsonError(std::string("the message refused the value (") + strerror_status(status) +
                        ")");
}

void MessageFromValue(const Json& value, BMessage* message, int nesting);

void FieldFromJson(const std::string& name, const Json& field, BMessage* message, int nesting) {
    if (!field.is_object())
        throw JsonError("expected {\"type\": ..., \"values\": [...]}");
    RefuseUnknownKeys(field, {"type", "values", "fixed"}, "");
    if (!field.contains("type"))
        throw JsonError("missing \"type\"");
    if (!field.contains("values") || !field["values"].is_array() || field["values"].empty())
        throw JsonError("\"values\" must be an array of at least one value");
    type_code type = TypeFromJson(field["type"]);
    const TypeInfo* info = FindType(type);
    Kind kind = info != nullptr ? info->kind : Kind::Unsigned;
    const Json& values = field["values"];
    const char* fieldName = name.c_str();

    if (kind == Kind::Pointer)
        throw JsonError("pointer values cannot be read: a pointer is meaningful only inside "
                        "the process that added it");
    if (field.contains("fixed") && !field["fixed"].is_boolean())
        throw JsonError("\"fixed\" must be true or false");

    std::vector<std::string> plainValues;
    for (size_t index = 0; index < values.size(); ++index) {
        const Json& item = values[index];
        try {
            switch (kind) {
            case Kind::String: {
                std::string text;
                if (item.is_string()) {
                    text = item.get<std::string>();
                } else if (item.is_object() && item.size() == 1 && item.contains("hex") &&
                           item["hex"].is_string()) {
                    text = BytesFromHex(item["hex"].get<std::string>());
                } else {
                    throw JsonError("expected a string or {\"hex\": ...}");
                }
                if (text.find('\0') != std::string::npos)
                    throw JsonError("a string cannot hold a NUL byte");
                CheckAdded(message->AddString(fieldName, text.c_str()));
                break;
            }
            case Kind::Point: {
                std::vector<float> xy = FloatsFromJson(item, 2, "[x, y]");
                CheckAdded(message->AddPoint(fieldName, BPoint(xy[0], xy[1])));
                break;
            }
            case Kind::Rect: {
                std::vector<float> edges = FloatsFromJson(item, 4, "[left, top, right, bottom]");
                CheckAdded(
                    message->AddRect(fieldName, BRect(edges[0], edges[1], edges[2], edges[3])));
                break;
            }
            case Kind::Message: {
                BMessage nested;
                MessageFromValue(item, &nested, nesting + 1);
                CheckAdded(message->AddMessage(fieldName, &nested));
                break;
            }
            default:
                plainValues.push_back(PlainValueFromJson(info, item));
                break;
            }
        } catch (const JsonError& error) {
            throw JsonError("value " + std::to_string(index) + ": " + error.what());
        }
    }

    if (plainValues.empty())
        return;
    bool sameSize = true;
    for (const std::string& bytes : plainValues)
        sameSize = sameSize && bytes.size() == plainValues.front().size();
    // Values of no bytes have no fixed size: such a field, which the writer
    // writes without "fixed", is read as it was.
    const bool empty = sameSize && plainValues.front().empty();
    bool fixed = field.contains("fixed") ? field["fixed"].get<bool>() : sameSize && !empty;
    if (fixed && !sameSize)
        throw JsonError("values of a fixed-size field must all have the same size");
    if (fixed && empty)
        throw JsonError("values of a fixed-size field must have at least one byte");
    for (const std::string& bytes : plainValues)
        CheckAdded(message->AddData(fieldName, type, bytes.data(),
                                    static_cast<ssize_t>(bytes.size()), fixed,
                                    static_cast<int32>(plainValues.size())));
}

void MessageFromValue(const Json& value, BMessage* message, int nesting) {
    if (nesting > kMaxMessageNesting)
        throw JsonError("messages nested too deeply");
    if (!value.is_object())
        throw JsonError("a message must be an object {\"what\": ..., \"fields\": {...}}");
    RefuseUnknownKeys(value, {"what", "fields"}, "message: ");
    if (!value.contains("what"))
        throw JsonError("a message needs \"what\"");
    message->what = CodeFromJson(value["what"], "\"what\"");
    if (!value.contains("fields"))
        return;
    const Json& fields = value["fields"];
    if (!fields.is_object())
        throw JsonError("\"fields\" must be an object");
    for (const auto& item : fields.items()) {
        if (item.key().empty() || item.key().find('\0') != std::string::npos)
            throw JsonError("a field name must be a non-empty string without NUL");
        try {
            FieldFromJson(item.key(), item.value(), message, nesting);
        } catch (const JsonError& error) {
            throw JsonError("field \"" + BPrivate::PrintableText(item.key()) +
                            "\": " + error.what());
        }
    }
}

std::string WithoutLibraryPrefix(const char* text) {
    // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
    std::string message = text;
    if (!message.empty() && message[0] == '[') {
        size_t end = message.find("] ");
        if (end != std::string::npos)
            message.erase(0, end + 2);
    }
    return message;
}

// "line 3, column 7" of the byte at offset in text, both counted from 1.
std::string PlaceIn(std::string_view text, size_t offset) {
    std::string_view before = text.substr(0, offset);
    size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    size_t lineStart = before.rfind('\n');
    size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// "[json.exception.parse_error.101] parse error at line 1, column 9: syntax
// error while parsing value - unexpected end of input; expected ..." ->
// "unexpected end of input; expected ...": the place is given as the
// caller needs it.
std::string ParseErrorDetail(const char* text) {
    std::string message = WithoutLibraryPrefix(text);
    size_t colon = message.find(": ");
    if (message.starts_with("parse error") && colon != std::string::npos)
        message.erase(0, colon + 2);
    size_t dash = message.find(" - ");
    if (message.starts_with("syntax error while parsing") && dash != std::string::npos)
        message.erase(0, dash + 3);
    return message;
}

} // namespace

std::string MessageToJson(const BMessage& message, int indent) {
    std::string text;
    JsonWriter out(&text, indent);
    WriteMessage(out, message);
    return text;
}

std::string MessageToJsonLines(const BMessage& message) {
    if (message.CountNames(B_ANY_TYPE) == 0)
        return MessageToJson(message);
    std::string text = "{\"what\":";
    {
        JsonWriter what(&text, -1);
        WriteCode(what, message.what);
    }
    text += ",\"fields\":{";
    ForEachField(message, [&](int32 index, const char* name, type_code type, int32 count) {
        text += index == 0 ? "\n  " : ",\n  ";
        JsonWriter(&text, -1).String(name);
        text += ":";
        if (type != B_MESSAGE_TYPE) {
            JsonWriter field(&text, -1);
            WriteField(field, message, name, type, count);
            return;
        }
        text += "{\"type\":\"message\",\"values\":[";
        BMessage nested;
        for (int32 value = 0; value < count; ++value) {
            text += value == 0 ? "\n    " : ",\n    ";
            message.FindMessage(name, value, &nested);
            JsonWriter line(&text, -1);
            WriteMessage(line, nested);
        }
        text += "\n  ]}";
    });
    return text + "\n}}";
}

status_t MessageFromJson(std::string_view text, BMessage* message, std::string* error,
                         size_t* errorAt) {
    try {
        Json value = ParseStrict(text);
        BMessage result;
        MessageFromValue(value, &result, 0);
        *message = result;
        return B_OK;
    } catch (const JsonError& failure) {
        if (error != nullptr)
            *error = failure.what();
    } catch (const nlohmann::json::parse_error& failure) {
        // The library counts from 1, and one past the end for text cut short.
        size_t at = std::min<size_t>(failure.byte > 0 ? failure.byte - 1 : 0, text.size());
        if (errorAt != nullptr)
            *errorAt = at;
        if (error != nullptr && errorAt != nullptr)
            *error = ParseErrorDetail(failure.what());
        else if (error != nullptr)
            *error =
                "malformed JSON at " + PlaceIn(text, at) + ": " + ParseErrorDetail(failure.what());
    } catch (const nlohmann::json::exception& failure) {
        if (error != nullptr)
            *error = WithoutLibraryPrefix(failure.what());
    }
    return B_BAD_DATA;
}

std::string EventLine(const BMessage& event) {
    std::string line;
    AppendEventLine(event, &line);
    return line;
}

std::string NoticeLine(const BMessage& notice) {
    std::string line;
    AppendNoticeLine(notice, &line);
    return line;
}

void AppendEventLine(const BMessage& event, std::string* text) {
    AppendWrappedLine("event", event, text);
}

void AppendNoticeLine(const BMessage& notice, std::string* text) {
    AppendWrappedLine("notice", notice, text);
}

status_t MessageFromLine(std::string_view line, BMessage* message, bool* isNotice,
                         std::string* error) {
    constexpr std::string_view kEvent = R"({"event":)";
    constexpr std::string_view kNotice = R"({"notice":)";
    bool notice = line.starts_with(kNotice);
    std::string_view prefix = notice ? kNotice : kEvent;
    if (!line.starts_with(prefix) || !line.ends_with('}')) {
        if (error != nullptr)
            *error = "not an event or notice line";
        return B_BAD_DATA;
    }
    status_t status = MessageFromJson(line.substr(prefix.size(), line.size() - prefix.size() - 1),
                                      message, error);
    if (status == B_OK)
        *isNotice = notice;
    return status;
}

} // namespace BPrivate
