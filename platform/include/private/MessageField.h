// The in-memory form of a BMessage field, shared by the files that implement
// BMessage (storage, flattening, printing). Every value is kept as the bytes
// of its flattened form, so copying, comparing and flattening a message never
// has to know the types; a nested message is kept flattened as well.
#pragma once

#include <Message.h>

#include <string>
#include <vector>

struct BMessage::Field {
    std::string name;
    type_code type = 0;
    // Every value has the same size. Always set for types of a fixed size.
    bool fixedSize = true;
    std::vector<std::string> values;
    // B_MESSAGE_TYPE only, one per value: how many levels of nesting the
    // value adds to this message (1 + the nested message's own depth).
    std::vector<uint8> depths;
};

namespace BPrivate {

// Limits of the flattened form; a message in memory never exceeds them, so
// whatever flattens also unflattens.
constexpr int32 kMaxMessageNesting = 64;
constexpr size_t kMaxFlattenedMessageSize = size_t(64) << 20;
constexpr size_t kMaxMessageFieldNameLength = 255;

// The size that every value of type must have, or 0 for a type whose values
// may have any size. Only the types that have their own Add and Find have a
// size of their own; the others (B_UINT8_TYPE, B_RAW_TYPE, ...) carry raw
// bytes, such as the 16-byte "states" of a key event.
size_t message_value_size(type_code type);

} // namespace BPrivate
