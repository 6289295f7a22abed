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

struct BMessage::Field {
    Field(std::string_view fieldName, type_code fieldType, bool fixed, size_t fixedValueSize)
        : name(fieldName), type(fieldType), fixedSize(fixed), valueSize(fixedValueSize) {}

    std::string name;
    type_code type;
    // Every value has valueSize bytes. Always set for types of a fixed size.
    bool fixedSize;
    size_t valueSize;
    size_t count = 0;
    std::string data;
    // Other fields only, one per value: where the value ends in data.
    std::vector<size_t> ends;
    // B_MESSAGE_TYPE only, which keeps its values here and not in data.
    std::vector<Nested> messages;

    size_t Start(size_t index) const {
        if (fixedSize)
            return index * valueSize;
        return index == 0 ? 0 : ends[index - 1];
    }
    std::string_view Value(size_t index) const {
        if (type == B_MESSAGE_TYPE)
            return messages[index].bytes;
        size_t start = Start(index);
        size_t end = fixedSize ? start + valueSize : ends[index];
        return std::string_view(data.data() + start, end - start);
    }
    // bytes may be NULL when size is 0.
    void Append(const char* bytes, size_t size) {
        if (size > 0)
            data.append(bytes, size);
        if (!fixedSize)
            ends.push_back(data.size());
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
        size_t size = Value(index).size();
        data.erase(start, size);
        if (!fixedSize) {
            ends.erase(ends.begin() + static_cast<ptrdiff_t>(index));
            for (size_t i = index; i < ends.size(); i++)
                ends[i] -= size;
        }
        count--;
    }
    void Replace(size_t index, const char* bytes, size_t size) {
        size_t start = Start(index);
        size_t oldSize = Value(index).size();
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
