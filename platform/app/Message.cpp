#include <Message.h>
#include <MessageField.h>
#include <Messenger.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

using BPrivate::kMaxMessageFieldNameLength;
using BPrivate::kMaxMessageNesting;

namespace {

// Values are kept in their flattened (little-endian) byte order, which is the
// host's on the machines this runs on.
static_assert(std::endian::native == std::endian::little);

template <typename T>
status_t FindFixed(const BMessage& message, const char* name, type_code type, int32 index,
                   T* value) {
    if (value == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = message.FindData(name, type, index, &data, &size);
    if (status != B_OK)
        return status;
    std::memcpy(value, data, sizeof(T));
    return B_OK;
}

struct PointValue {
    float x, y;
};
struct RectValue {
    float left, top, right, bottom;
};
struct MessengerValue {
    int32 team, port, handlerToken;
};
// The sizes that message_value_size answers for them.
// Whether size bytes at data can be a value of type, as far as its size
// and a string's NUL tell; a message value must also parse.
inline bool FitsType(type_code type, const void* data, size_t size) {
    if (data == nullptr && size > 0)
        return false;
    size_t required = BPrivate::message_value_size(type);
    if (required != 0 && size != required)
        return false;
    return type != B_STRING_TYPE || (size > 0 && static_cast<const char*>(data)[size - 1] == '\0');
}

// A key event has seven or eight fields.
constexpr size_t kFirstFieldRoom = 8;
// Up to this many fields, a scan of the names costs less than an index.
constexpr size_t kMostFieldsUnindexed = 16;

static_assert(sizeof(PointValue) == 8 && sizeof(RectValue) == 16 && sizeof(MessengerValue) == 12);

} // namespace

BMessage::FieldList::FieldList() = default;

BMessage::FieldList::FieldList(const FieldList& other)
    : fItems(other.fItems),
      fIndex(other.fIndex ? std::make_unique<BPrivate::NameIndex>(*other.fIndex) : nullptr) {}

BMessage::FieldList::FieldList(FieldList&& other) noexcept = default;

BMessage::FieldList& BMessage::FieldList::operator=(const FieldList& other) {
    if (this != &other)
        *this = FieldList(other);
    return *this;
}

BMessage::FieldList& BMessage::FieldList::operator=(FieldList&& other) noexcept = default;

BMessage::FieldList::~FieldList() = default;

BMessage::Field& BMessage::FieldList::Add(std::string_view name, type_code type, bool fixedSize,
                                          size_t valueSize) {
    Field& field = fItems.emplace_back(name, type, fixedSize, valueSize);
    if (fIndex)
        fIndex->Add(name, static_cast<uint32>(fItems.size() - 1));
    else if (fItems.size() > kMostFieldsUnindexed)
        IndexAll();
    return field;
}

void BMessage::FieldList::IndexAll() {
    auto index = std::make_unique<BPrivate::NameIndex>();
    for (size_t i = 0; i < fItems.size(); i++)
        index->Add(fItems[i].name, static_cast<uint32>(i));
    fIndex = std::move(index);
}

void BMessage::FieldList::Remove(const Field* field) {
    fItems.erase(fItems.begin() + (field - fItems.data()));
    // The fields after it moved up one: indexed again, as a removal moves
    // them all anyway.
    fIndex.reset();
    if (fItems.size() > kMostFieldsUnindexed)
        IndexAll();
}

void BMessage::FieldList::Reserve(size_t count) {
    fItems.reserve(count);
}

void BMessage::FieldList::Clear() {
    fItems.clear();
    fIndex.reset();
}

BMessage::BMessage() : what(0) {}

BMessage::BMessage(uint32 code) : what(code) {}

BMessage::BMessage(const BMessage& other) : what(other.what) {
    *this = other;
}

BMessage::BMessage(BMessage&& other) noexcept
    : what(other.what), fFields(std::move(other.fFields)), fShared(std::move(other.fShared)) {
    other.fFields.Clear();
}

BMessage::~BMessage() = default;

BMessage& BMessage::operator=(BMessage&& other) noexcept {
    if (this != &other) {
        fFields = std::move(other.fFields);
        fShared = std::move(other.fShared);
        other.fFields.Clear();
        other.fShared.reset();
        what = other.what;
    }
    return *this;
}

BMessage& BMessage::operator=(const BMessage& other) {
    if (this == &other)
        return *this;
    // Fields nobody changes can be shared as they are.
    if (other.fShared) {
        fFields.Clear();
        fShared = other.fShared;
    } else {
        fFields = CopyOf(other.fFields);
        fShared.reset();
    }
    what = other.what;
    return *this;
}

BMessage::FieldList BMessage::CopyOf(const FieldList& fields) {
    return fields;
}

void BMessage::Own() {
    if (!fShared)
        return;
    fFields = CopyOf(*fShared);
    fShared.reset();
}

const BMessage::Field* BMessage::FindField(const char* name) const {
    if (name == nullptr)
        return nullptr;
    return Fields().Find(name);
}

const BMessage::Field* BMessage::FindField(std::string_view name) const {
    return Fields().Find(name);
}

BMessage::Field* BMessage::FindField(const char* name) {
    // Most changed messages own their fields already: no call then.
    if (fShared)
        Own();
    return const_cast<Field*>(static_cast<const BMessage*>(this)->FindField(name));
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const {
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (typeFound != nullptr)
        *typeFound = field->type;
    if (countFound != nullptr)
        *countFound = static_cast<int32>(field->count);
    return B_OK;
}

status_t BMessage::GetInfo(type_code type, int32 index, const char** nameFound,
                           type_code* typeFound, int32* countFound) const {
    if (index < 0)
        return B_BAD_INDEX;
    const FieldList& fields = Fields();
    const Field* found = nullptr;
    // By position when any type will do, so that walking a message's fields
    // by index stays linear.
    if (type == B_ANY_TYPE) {
        if (static_cast<size_t>(index) >= fields.size())
            return B_BAD_INDEX;
        found = &fields[static_cast<size_t>(index)];
    } else {
        int32 seen = 0;
        for (const Field& field : fields)
            if (field.type == type && seen++ == index) {
                found = &field;
                break;
            }
        if (found == nullptr)
            return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
    }
    if (nameFound != nullptr)
        *nameFound = found->name.c_str();
    if (typeFound != nullptr)
        *typeFound = found->type;
    if (countFound != nullptr)
        *countFound = static_cast<int32>(found->count);
    return B_OK;
}

int32 BMessage::CountNames(type_code type) const {
    const FieldList& fields = Fields();
    if (type == B_ANY_TYPE)
        return static_cast<int32>(fields.size());
    return static_cast<int32>(std::count_if(fields.begin(), fields.end(),
                                            [type](const auto& f) { return f.type == type; }));
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const {
    const Field* field = FindField(name);
    return field != nullptr && (type == B_ANY_TYPE || field->type == type) && index >= 0 &&
           static_cast<size_t>(index) < field->count;
}

bool BMessage::IsEmpty() const {
    return Fields().empty();
}

void BMessage::MakeEmpty() {
    fFields.Clear();
    fShared.reset();
}

status_t BMessage::RemoveName(const char* name) {
    if (name == nullptr)
        return B_BAD_VALUE;
    Own();
    const Field* found = fFields.Find(name);
    if (found == nullptr)
        return B_NAME_NOT_FOUND;
    fFields.Remove(found);
    return B_OK;
}

status_t BMessage::RemoveData(const char* name, int32 index) {
    if (name == nullptr)
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (index < 0 || static_cast<size_t>(index) >= field->count)
        return B_BAD_INDEX;
    if (field->count == 1)
        return RemoveName(name);
    field->Erase(static_cast<size_t>(index));
    return B_OK;
}

int32 BMessage::NestingDepth() const {
    int32 depth = 0;
    for (const auto& field : Fields())
        for (const Nested& nested : field.messages)
            depth = std::max<int32>(depth, nested.depth);
    return depth;
}

status_t BMessage::CheckValue(type_code type, const void* data, size_t size, Nested* nested) {
    if (type == B_ANY_TYPE)
        return B_BAD_TYPE;
    if (!FitsType(type, data, size))
        return B_BAD_VALUE;
    const char* bytes = static_cast<const char*>(data);
    if (type == B_MESSAGE_TYPE) {
        // Parsed from a copy of its own, which the value keeps.
        auto storage = std::make_shared<const std::string>(bytes, size);
        status_t status = ParseNested(storage->data(), size, 0, storage, nested);
        if (status != B_OK)
            return status == B_MESSAGE_TOO_LARGE ? status : B_BAD_VALUE;
    }
    return B_OK;
}

status_t BMessage::AddValue(const char* name, type_code type, const void* data, size_t size,
                            bool isFixedSize, Nested* nested) {
    if (name == nullptr)
        return B_BAD_VALUE;
    const std::string_view wanted(name);
    if (wanted.size() > kMaxMessageFieldNameLength)
        return B_NAME_TOO_LONG;
    bool fixedSize = isFixedSize || BPrivate::message_value_size(type) != 0;
    Own();
    Field* field = const_cast<Field*>(FindField(wanted));
    if (field == nullptr) {
        // A fixed size of zero bytes would let a count claim values that no
        // bytes back.
        if (fixedSize && size == 0)
            return B_BAD_VALUE;
        // Room for an event's fields at once, rather than growing through
        // 1, 2 and 4.
        if (fFields.empty())
            fFields.Reserve(kFirstFieldRoom);
        field = &fFields.Add(wanted, type, fixedSize, fixedSize ? size : 0);
    } else if (field->type != type) {
        return B_BAD_TYPE;
    } else if (field->fixedSize && field->valueSize != size) {
        return B_BAD_VALUE;
    }
    if (type == B_MESSAGE_TYPE)
        field->Append(std::move(*nested));
    else
        field->Append(static_cast<const char*>(data), size);
    return B_OK;
}

status_t BMessage::AddBool(const char* name, bool value) {
    uint8 byte = value ? 1 : 0;
    return AddValue(name, B_BOOL_TYPE, &byte, 1, true);
}

status_t BMessage::AddInt8(const char* name, int8 value) {
    return AddValue(name, B_INT8_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddInt16(const char* name, int16 value) {
    return AddValue(name, B_INT16_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddInt32(const char* name, int32 value) {
    return AddValue(name, B_INT32_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddInt64(const char* name, int64 value) {
    return AddValue(name, B_INT64_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddFloat(const char* name, float value) {
    return AddValue(name, B_FLOAT_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddDouble(const char* name, double value) {
    return AddValue(name, B_DOUBLE_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddString(const char* name, const char* value) {
    if (value == nullptr)
        return B_BAD_VALUE;
    return AddValue(name, B_STRING_TYPE, value, std::strlen(value) + 1, false);
}

status_t BMessage::AddString(const char* name, const BString& value) {
    return AddString(name, value.String());
}

status_t BMessage::AddPoint(const char* name, BPoint value) {
    PointValue point{value.x, value.y};
    return AddValue(name, B_POINT_TYPE, &point, sizeof(point), true);
}

status_t BMessage::AddRect(const char* name, BRect value) {
    RectValue rect{value.left, value.top, value.right, value.bottom};
    return AddValue(name, B_RECT_TYPE, &rect, sizeof(rect), true);
}

status_t BMessage::AddPointer(const char* name, const void* pointer) {
    uint64 address = reinterpret_cast<uintptr_t>(pointer);
    return AddValue(name, B_POINTER_TYPE, &address, sizeof(address), true);
}

status_t BMessage::AddMessenger(const char* name, const BMessenger& messenger) {
    MessengerValue value{messenger.fTeam, messenger.fPort, messenger.fHandlerToken};
    return AddValue(name, B_MESSENGER_TYPE, &value, sizeof(value), true);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message) {
    if (message == nullptr)
        return B_BAD_VALUE;
    int32 depth = message->NestingDepth() + 1;
    if (depth > kMaxMessageNesting)
        return B_BAD_VALUE;
    ssize_t size = message->FlattenedSize();
    auto bytes = std::make_shared<std::string>(static_cast<size_t>(size), '\0');
    status_t status = message->Flatten(bytes->data(), size);
    if (status != B_OK)
        return status;
    Nested nested;
    nested.what = message->what;
    nested.depth = static_cast<uint8>(depth);
    nested.fields = message->fShared ? message->fShared
                                     : std::make_shared<const FieldList>(CopyOf(message->fFields));
    nested.bytes = *bytes;
    nested.storage = std::move(bytes);
    return AddValue(name, B_MESSAGE_TYPE, nested.bytes.data(), nested.bytes.size(), false, &nested);
}

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32) {
    // The count of values to come is only a hint; storage grows as they do.
    if (numBytes < 0)
        return B_BAD_VALUE;
    Nested nested;
    status_t status = CheckValue(type, data, static_cast<size_t>(numBytes), &nested);
    if (status != B_OK)
        return status;
    return AddValue(name, type, data, static_cast<size_t>(numBytes), isFixedSize, &nested);
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
                            ssize_t* numBytes) const {
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindValue(const char* name, type_code type, int32 index,
                             const Field** found) const {
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field->count)
        return B_BAD_INDEX;
    *found = field;
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const {
    if (data == nullptr)
        return B_BAD_VALUE;
    const Field* field;
    status_t status = FindValue(name, type, index, &field);
    if (status != B_OK)
        return status;
    std::string_view value = field->Value(static_cast<size_t>(index));
    *data = value.data();
    if (numBytes != nullptr)
        *numBytes = static_cast<ssize_t>(value.size());
    return B_OK;
}

status_t BMessage::FindBool(const char* name, bool* value) const {
    return FindBool(name, 0, value);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
    if (value == nullptr)
        return B_BAD_VALUE;
    uint8 byte;
    status_t status = FindFixed(*this, name, B_BOOL_TYPE, index, &byte);
    if (status == B_OK)
        *value = byte != 0;
    return status;
}

status_t BMessage::FindInt8(const char* name, int8* value) const {
    return FindInt8(name, 0, value);
}

status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const {
    return FindFixed(*this, name, B_INT8_TYPE, index, value);
}

status_t BMessage::FindInt16(const char* name, int16* value) const {
    return FindInt16(name, 0, value);
}

status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const {
    return FindFixed(*this, name, B_INT16_TYPE, index, value);
}

status_t BMessage::FindInt32(const char* name, int32* value) const {
    return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
    return FindFixed(*this, name, B_INT32_TYPE, index, value);
}

status_t BMessage::FindInt64(const char* name, int64* value) const {
    return FindInt64(name, 0, value);
}

status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
    return FindFixed(*this, name, B_INT64_TYPE, index, value);
}

status_t BMessage::FindFloat(const char* name, float* value) const {
    return FindFloat(name, 0, value);
}

status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
    return FindFixed(*this, name, B_FLOAT_TYPE, index, value);
}

status_t BMessage::FindDouble(const char* name, double* value) const {
    return FindDouble(name, 0, value);
}

status_t BMessage::FindDouble(const char* name, int32 index, double* value) const {
    return FindFixed(*this, name, B_DOUBLE_TYPE, index, value);
}

status_t BMessage::FindString(const char* name, const char** value) const {
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, const char** value) const {
    if (value == nullptr)
        return B_BAD_VALUE;
    const void* data;
    status_t status = FindData(name, B_STRING_TYPE, index, &data, nullptr);
    if (status == B_OK)
        *value = static_cast<const char*>(data);
    return status;
}

status_t BMessage::FindString(const char* name, BString* value) const {
    return FindString(name, 0, value);
}

status_t BMessage::FindString(const char* name, int32 index, BString* value) const {
    if (value == nullptr)
        return B_BAD_VALUE;
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        *value = text;
    return status;
}

status_t BMessage::FindPoint(const char* name, BPoint* value) const {
    return FindPoint(name, 0, value);
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* value) const {
    if (value == nullptr)
        return B_BAD_VALUE;
    PointValue point;
    status_t status = FindFixed(*this, name, B_POINT_TYPE, index, &point);
    if (status == B_OK)
        value->Set(point.x, point.y);
    return status;
}

status_t BMessage::FindRect(const char* name, BRect* value) const {
    return FindRect(name, 0, value);
}

status_t BMessage::FindRect(const char* name, int32 index, BRect* value) const {
    if (value == nullptr)
        return B_BAD_VALUE;
    RectValue rect;
    status_t status = FindFixed(*this, name, B_RECT_TYPE, index, &rect);
    if (status == B_OK)
        *value = BRect(rect.left, rect.top, rect.right, rect.bottom);
    return status;
}

status_t BMessage::FindPointer(const char* name, void** pointer) const {
    return FindPointer(name, 0, pointer);
}

status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const {
    if (pointer == nullptr)
        return B_BAD_VALUE;
    uint64 address;
    status_t status = FindFixed(*this, name, B_POINTER_TYPE, index, &address);
    if (status == B_OK)
        *pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    return status;
}

status_t BMessage::FindMessenger(const char* name, BMessenger* messenger) const {
    return FindMessenger(name, 0, messenger);
}

status_t BMessage::FindMessenger(const char* name, int32 index, BMessenger* messenger) const {
    if (messenger == nullptr)
        return B_BAD_VALUE;
    MessengerValue value;
    status_t status = FindFixed(*this, name, B_MESSENGER_TYPE, index, &value);
    if (status == B_OK) {
        messenger->fTeam = value.team;
        messenger->fPort = value.port;
        messenger->fHandlerToken = value.handlerToken;
    }
    return status;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const {
    return FindMessage(name, 0, message);
}

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const {
    if (message == nullptr)
        return B_BAD_VALUE;
    const Field* field;
    status_t status = FindValue(name, B_MESSAGE_TYPE, index, &field);
    if (status != B_OK)
        return status;
    // Taken before message changes: message may be this one.
    const Nested& nested = field->messages[static_cast<size_t>(index)];
    std::shared_ptr<const FieldList> fields = nested.fields;
    uint32 code = nested.what;
    message->fFields.Clear();
    message->fShared = std::move(fields);
    message->what = code;
    return B_OK;
}

status_t BMessage::ReplaceInt32(const char* name, int32 value) {
    return ReplaceInt32(name, 0, value);
}

status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value) {
    return ReplaceData(name, B_INT32_TYPE, index, &value, sizeof(value));
}

status_t BMessage::ReplaceString(const char* name, const char* value) {
    if (value == nullptr)
        return B_BAD_VALUE;
    return ReplaceData(name, B_STRING_TYPE, 0, value, static_cast<ssize_t>(std::strlen(value) + 1));
}

status_t BMessage::ReplacePoint(const char* name, BPoint value) {
    PointValue point{value.x, value.y};
    return ReplaceData(name, B_POINT_TYPE, 0, &point, sizeof(point));
}

status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
                               ssize_t numBytes) {
    if (name == nullptr || numBytes < 0)
        return B_BAD_VALUE;
    Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    return ReplaceValue(*field, type, index, data, numBytes);
}

int32 BMessage::FieldIndex(const char* name) const {
    const Field* field = FindField(name);
    return field == nullptr ? -1 : static_cast<int32>(field - Fields().begin());
}

status_t BMessage::ReplaceDataAt(int32 fieldIndex, type_code type, int32 index, const void* data,
                                 ssize_t numBytes) {
    if (numBytes < 0)
        return B_BAD_VALUE;
    if (fShared)
        Own();
    if (fieldIndex < 0 || static_cast<size_t>(fieldIndex) >= fFields.size())
        return B_BAD_INDEX;
    return ReplaceValue(fFields.begin()[fieldIndex], type, index, data, numBytes);
}

status_t BMessage::ReplaceValue(Field& field, type_code type, int32 index, const void* data,
                                ssize_t numBytes) {
    if (field.type != type)
        return B_BAD_TYPE;
    if (index < 0 || static_cast<size_t>(index) >= field.count)
        return B_BAD_INDEX;
    size_t size = static_cast<size_t>(numBytes);
    // Most replacements are of numbers and key states, whose size the field
    // fixes: a copy over the old value, with nothing else to check.
    if (field.fixedSize && size == field.valueSize && data != nullptr && type != B_STRING_TYPE &&
        type != B_MESSAGE_TYPE) {
        std::memcpy(field.data.data() + static_cast<size_t>(index) * size, data, size);
        return B_OK;
    }
    const bool sizeFits = !field.fixedSize || field.valueSize == size;
    // Most replacements are of numbers and texts: checked here, in place.
    if (type != B_MESSAGE_TYPE) {
        if (!FitsType(type, data, size) || !sizeFits)
            return B_BAD_VALUE;
        field.Replace(static_cast<size_t>(index), static_cast<const char*>(data), size);
        return B_OK;
    }
    Nested nested;
    status_t status = CheckValue(type, data, size, &nested);
    if (status != B_OK)
        return status;
    if (!sizeFits)
        return B_BAD_VALUE;
    field.messages[static_cast<size_t>(index)] = std::move(nested);
    return B_OK;
}

bool BMessage::operator==(const BMessage& other) const {
    const FieldList& fields = Fields();
    const FieldList& others = other.Fields();
    if (what != other.what || fields.size() != others.size())
        return false;
    return std::equal(fields.begin(), fields.end(), others.begin(),
                      [](const auto& a, const auto& b) {
                          if (a.name != b.name || a.type != b.type || a.count != b.count)
                              return false;
                          for (size_t i = 0; i < a.count; i++)
                              if (a.Value(i) != b.Value(i))
                                  return false;
                          return true;
                      });
}
