// The in-memory form of a BMessage field, shared by the files that implement
// BMessage (storage, flattening, printing). Values are kept as the bytes of
// their flattened form, back to back, so copying, comparing and flattening a
// message never has to know the types, and a field costs little more memory
// than its flattened bytes. A nested message is kept both ways: its bytes,
// for FindData and Flatten, and its fields parsed once, which every message
// found from it shares until one of them changes.
#pragma once

#include <Message.h>
#include <NameIndex.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct BMessage::Nested {
    uint32 what = 0;
    // How many levels of nesting the value adds to the message holding it:
    // 1 + the nested message's own depth.
    uint8 depth = 0;
    // Never changed once made: a message found from it shares it.
    std::shared_ptr<const FieldList> fields;
    // bytes lie in storage, which may hold the bytes of other values too
    // (all those unflattened from one field), so that a message nested in a
    // nested one points into the same bytes rather than copying them again.
    std::shared_ptr<const std::string> storage;
    std::string_view bytes;
};

namespace BPrivate {

// Copies size bytes that do not overlap. Most names and values are a few
// bytes, moved here as one or two words rather than by a call; the two may
// overlap each other.
inline void CopyBytes(char* to, const char* from, size_t size) {
    auto ends = [&](auto word) {
        using Word = decltype(word);
        Word first, last;
        std::memcpy(&first, from, sizeof(Word));
        std::memcpy(&last, from + size - sizeof(Word), sizeof(Word));
        std::memcpy(to, &first, sizeof(Word));
        std::memcpy(to + size - sizeof(Word), &last, sizeof(Word));
    };
    if (size >= 8 && size <= 16) {
        ends(uint64(0));
    } else if (size >= 4 && size < 8) {
        ends(uint32(0));
    } else if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size > 0) {
        // 1 to 3 bytes: the first, the middle and the last.
        char first = from[0], middle = from[size / 2], last = from[size - 1];
        to[0] = first;
        to[size / 2] = middle;
        to[size - 1] = last;
    }
}

// The bytes of a field's values. A key event's largest value (its 16-byte
// "states") fits in the field itself, one byte more than a std::string
// holds, so that copying such a message allocates only its list of fields.
// No more room than that: a key event's fields must stay small enough for
// the allocator's quickest sizes.
class FieldBytes {
public:
    static constexpr size_t kInlineRoom = 16;

    FieldBytes() = default;
    FieldBytes(const FieldBytes& other) { CopyFrom(other); }
    FieldBytes(FieldBytes&& other) noexcept { TakeFrom(other); }
    FieldBytes& operator=(const FieldBytes& other) {
        if (this != &other) {
            FieldBytes copy(other);
            Release();
            TakeFrom(copy);
        }
        return *this;
    }
    FieldBytes& operator=(FieldBytes&& other) noexcept {
        if (this != &other) {
            Release();
            TakeFrom(other);
        }
        return *this;
    }
    ~FieldBytes() { Release(); }

    const char* data() const { return OnHeap() ? fHeap : fInline; }
    char* data() { return OnHeap() ? fHeap : fInline; }
    size_t size() const { return fSize; }

    // bytes may lie within these bytes.
    void append(const char* bytes, size_t size) {
        if (size > fCapacity - fSize)
            Grow(fSize + size, bytes, size);
        else
            CopyBytes(data() + fSize, bytes, size);
        fSize += size;
    }
    void assign(const char* bytes, size_t size) {
        fSize = 0;
        if (size > fCapacity)
            Grow(size, bytes, size);
        else
            CopyBytes(data(), bytes, size);
        fSize = size;
    }
    void erase(size_t start, size_t size) {
        char* bytes = data();
        std::memmove(bytes + start, bytes + start + size, fSize - start - size);
        fSize -= size;
    }
    // Puts size bytes in place of the oldSize at start; bytes may lie within
    // these bytes, so a change of size is built apart.
    void replace(size_t start, size_t oldSize, const char* bytes, size_t size) {
        FieldBytes result;
        result.assign(data(), start);
        result.append(bytes, size);
        result.append(data() + start + oldSize, fSize - start - oldSize);
        *this = std::move(result);
    }

private:
    bool OnHeap() const { return fCapacity > kInlineRoom; }
    void CopyFrom(const FieldBytes& other) {
        fSize = other.fSize;
        if (!other.OnHeap()) {
            // All the room at once: a few moves, however many bytes are used.
            std::memcpy(fInline, other.fInline, kInlineRoom);
        } else if (fSize <= kInlineRoom) {
            CopyBytes(fInline, other.fHeap, fSize);
        } else {
            fHeap = new char[fSize];
            fCapacity = fSize;
            std::memcpy(fHeap, other.fHeap, fSize);
        }
    }
    // Leaves other empty.
    void TakeFrom(FieldBytes& other) {
        fSize = other.fSize;
        fCapacity = other.fCapacity;
        if (other.OnHeap())
            fHeap = other.fHeap;
        else
            std::memcpy(fInline, other.fInline, kInlineRoom);
        other.fSize = 0;
        other.fCapacity = kInlineRoom;
    }
    void Release() {
        if (OnHeap())
            delete[] fHeap;
    }
    // Room for needed bytes, then size bytes appended from bytes, which are
    // read before the old room is given back.
    void Grow(size_t needed, const char* bytes, size_t size) {
        size_t capacity = std::max(needed, 2 * fCapacity);
        char* grown = new char[capacity];
        std::memcpy(grown, data(), fSize);
        std::memcpy(grown + fSize, bytes, size);
        Release();
        fHeap = grown;
        fCapacity = capacity;
    }

    size_t fSize = 0;
    // Never kInlineRoom for bytes on the heap.
    size_t fCapacity = kInlineRoom;
    union {
        char fInline[kInlineRoom] = {};
        char* fHeap;
    };
};

// A field's name, kept with a NUL after it for c_str; most names lie inline
// as most values do.
class FieldName {
public:
    explicit FieldName(std::string_view name) {
        fBytes.assign(name.data(), name.size());
        fBytes.append("", 1);
    }

    size_t size() const { return fBytes.size() - 1; }
    const char* data() const { return fBytes.data(); }
    const char* c_str() const { return fBytes.data(); }
    char operator[](size_t index) const { return fBytes.data()[index]; }
    operator std::string_view() const { return std::string_view(data(), size()); }
    bool operator==(const FieldName& other) const {
        return std::string_view(*this) == std::string_view(other);
    }

private:
    FieldBytes fBytes;
};

} // namespace BPrivate

struct BMessage::Field {
    Field(std::string_view fieldName, type_code fieldType, bool fixed, size_t fixedValueSize)
        : name(fieldName), type(fieldType), fixedSize(fixed), valueSize(fixedValueSize) {}
    // Most fields of a copied message have neither ends nor messages: those
    // are only copied when they hold something.
    Field(const Field& other)
        : name(other.name), type(other.type), fixedSize(other.fixedSize),
          valueSize(other.valueSize), count(other.count), data(other.data) {
        if (!other.ends.empty())
            ends = other.ends;
        if (!other.messages.empty())
            messages = other.messages;
    }
    Field(Field&& other) noexcept = default;
    Field& operator=(const Field& other) = default;
    Field& operator=(Field&& other) noexcept = default;
    ~Field() = default;

    BPrivate::FieldName name;
    type_code type;
    // Every value has valueSize bytes. Always set for types of a fixed size.
    bool fixedSize;
    size_t valueSize;
    size_t count = 0;
    BPrivate::FieldBytes data;
    // Other fields only, one per value but the last, which ends where data
    // does: where the value ends in data. Most such fields hold one value,
    // and so no ends.
    std::vector<size_t> ends;
    // B_MESSAGE_TYPE only, which keeps its values here and not in data.
    std::vector<Nested> messages;

    size_t Start(size_t index) const {
        if (fixedSize)
            return index * valueSize;
        return index == 0 ? 0 : ends[index - 1];
    }
    size_t End(size_t index) const {
        if (fixedSize)
            return (index + 1) * valueSize;
        return index + 1 == count ? data.size() : ends[index];
    }
    std::string_view Value(size_t index) const {
        if (type == B_MESSAGE_TYPE)
            return messages[index].bytes;
        size_t start = Start(index);
        return std::string_view(data.data() + start, End(index) - start);
    }
    // bytes may be NULL when size is 0.
    void Append(const char* bytes, size_t size) {
        if (!fixedSize && count > 0)
            ends.push_back(data.size());
        if (size > 0)
            data.append(bytes, size);
        count++;
    }
    void Append(Nested nested) {
        messages.push_back(std::move(nested));
        count++;
    }
    // The bytes of all values, as flattened.
    size_t ValuesSize() const {
        if (type != B_MESSAGE_TYPE)
            return data.size();
        size_t size = 0;
        for (const Nested& nested : messages)
            size += nested.bytes.size();
        return size;
    }
    void Erase(size_t index) {
        if (type == B_MESSAGE_TYPE) {
            messages.erase(messages.begin() + static_cast<ptrdiff_t>(index));
            count--;
            return;
        }
        size_t start = Start(index);
        size_t size = End(index) - start;
        data.erase(start, size);
        if (!fixedSize) {
            // The last value has no end of its own: the one before it,
            // which becomes the last, gives its end up instead. A field
            // always keeps one value at least.
            size_t dropped = std::min(index, ends.size() - 1);
            ends.erase(ends.begin() + static_cast<ptrdiff_t>(dropped));
            for (size_t i = dropped; i < ends.size(); i++)
                ends[i] -= size;
        }
        count--;
    }
    void Replace(size_t index, const char* bytes, size_t size) {
        size_t start = Start(index);
        size_t oldSize = End(index) - start;
        // Most replacements keep the size (a number, a key's states).
        if (size == oldSize) {
            if (size > 0)
                std::memcpy(data.data() + start, bytes, size);
            return;
        }
        data.replace(start, oldSize, size > 0 ? bytes : "", size);
        if (!fixedSize)
            for (size_t i = index; i < ends.size(); i++)
                ends[i] = ends[i] - oldSize + size;
    }
};

inline std::string_view BMessage::FieldList::NameAt(uint32 position) const {
    return fItems[position].name;
}

inline const BMessage::Field* BMessage::FieldList::begin() const {
    return fItems.data();
}

inline const BMessage::Field* BMessage::FieldList::end() const {
    return fItems.data() + fItems.size();
}

inline BMessage::Field* BMessage::FieldList::begin() {
    return fItems.data();
}

inline BMessage::Field* BMessage::FieldList::end() {
    return fItems.data() + fItems.size();
}

inline size_t BMessage::FieldList::size() const {
    return fItems.size();
}

inline bool BMessage::FieldList::empty() const {
    return fItems.empty();
}

inline const BMessage::Field& BMessage::FieldList::operator[](size_t index) const {
    return fItems[index];
}

inline const BMessage::Field* BMessage::FieldList::Find(const char* name) const {
    if (fIndex)
        return Find(std::string_view(name));
    // Compared in place, without measuring name first: most fields differ
    // from it in their first byte. No name holds a NUL.
    for (const Field& field : fItems)
        if (field.name[0] == name[0] && std::strcmp(field.name.c_str(), name) == 0)
            return &field;
    return nullptr;
}

inline const BMessage::Field* BMessage::FieldList::Find(std::string_view name) const {
    if (fIndex) {
        uint32 found = fIndex->Find(name, [this](uint32 position) { return NameAt(position); });
        return found != BPrivate::NameIndex::kNotFound ? &fItems[found] : nullptr;
    }
    // Only names of that length are compared.
    for (const Field& field : fItems)
        if (field.name.size() == name.size() &&
            (name.empty() || (field.name[0] == name[0] &&
                              std::memcmp(field.name.data(), name.data(), name.size()) == 0)))
            return &field;
    return nullptr;
}

namespace BPrivate {

// Limits of the flattened form; a message in memory never exceeds them, so
// whatever flattens also unflattens.
constexpr int32 kMaxMessageNesting = 64;
constexpr size_t kMaxFlattenedMessageSize = size_t(64) << 20;
constexpr size_t kMaxMessageFieldNameLength = 255;

// The size that every value of type must have, or 0 for a type whose values
// may have any size. Only the types that have their own Add and Find have a
// size of their own; the others (B_UINT8_TYPE, B_RAW_TYPE, ...) carry raw
// bytes, such as the 16-byte "states" of a key event. Inline: parsing asks it
// for every field.
inline size_t message_value_size(type_code type) {
    switch (type) {
    case B_BOOL_TYPE:
    case B_INT8_TYPE:
        return 1;
    case B_INT16_TYPE:
        return 2;
    case B_INT32_TYPE:
    case B_FLOAT_TYPE:
        return 4;
    case B_INT64_TYPE:
    case B_DOUBLE_TYPE:
    case B_POINT_TYPE:
    case B_POINTER_TYPE:
        return 8;
    case B_MESSENGER_TYPE:
        return 12; // team, port, handler token
    case B_RECT_TYPE:
        return 16;
    default:
        return 0;
    }
}

} // namespace BPrivate
