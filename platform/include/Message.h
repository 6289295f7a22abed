// BMessage: a code `what` and named fields, each an array of values of one
// type. Copies are deep. The flattened form is documented in
// docs/flattened-message.md.
#pragma once

#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class BDataIO;
class BMessenger;
namespace BPrivate {
class NameIndex;
}

class BMessage {
public:
    uint32 what;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);
    // Takes other's fields; other is left empty, its code kept.
    BMessage(BMessage&& other) noexcept;
    virtual ~BMessage();
    BMessage& operator=(const BMessage& other);
    BMessage& operator=(BMessage&& other) noexcept;

    // Field information. GetInfo by name: B_OK with the type and count, or
    // B_NAME_NOT_FOUND. GetInfo by index: the index-th field of that type
    // (B_ANY_TYPE: of any type), in the order fields were added.
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
    status_t GetInfo(type_code type, int32 index, const char** nameFound, type_code* typeFound,
                     int32* countFound = nullptr) const;
    int32 CountNames(type_code type) const;
    bool HasData(const char* name, type_code type, int32 index = 0) const;
    bool IsEmpty() const;
    void MakeEmpty();

    // Writes a readable dump, nested messages indented, to standard output.
    void PrintToStream() const;

    status_t RemoveName(const char* name);
    status_t RemoveData(const char* name, int32 index = 0);

    // Flattening. Unflatten(buffer, size) never reads past size bytes;
    // Unflatten(buffer) takes the size from the buffer's own header and is
    // only for buffers known to hold a whole message. On failure the message
    // is left empty and an error is answered. Flatten answers
    // B_MESSAGE_TOO_LARGE beyond 64 MiB, which Unflatten would refuse.
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;
    status_t Flatten(BDataIO* stream, ssize_t* size = nullptr) const;
    status_t Unflatten(const char* flatBuffer);
    status_t Unflatten(const char* flatBuffer, ssize_t size);
    status_t Unflatten(BDataIO* stream);
    // Unflattens from stream as above, except that the values of the message
    // field name are not kept: each is handed to take as soon as it is read,
    // in index order, so that a message of many such values is never held
    // whole. An answer of take other than B_OK ends the reading with that
    // status. Values handed over before a failure were read from a message
    // that, as a whole, does not unflatten.
    status_t Unflatten(BDataIO* stream, const char* name,
                       const std::function<status_t(BMessage& value)>& take);

    // Adding appends one value to the field of that name, creating it. A
    // field holds one type: adding another type to it answers B_BAD_TYPE.
    // B_BAD_VALUE for a NULL name or value, or a message nested more than 64
    // levels deep; B_NAME_TOO_LONG for a name over 255 bytes.
    status_t AddBool(const char* name, bool value);
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddString(const char* name, const char* value);
    status_t AddString(const char* name, const BString& value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddRect(const char* name, BRect value);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddMessenger(const char* name, const BMessenger& messenger);
    status_t AddMessage(const char* name, const BMessage* message); // copied
    // isFixedSize: every value of the field has numBytes bytes; count is a
    // hint of how many values will follow. Types with an Add of their own
    // need their own size; strings end with a NUL; message bytes must
    // unflatten. Anything else is B_BAD_VALUE.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);

    // Finding answers B_OK and the value, or an error (B_NAME_NOT_FOUND,
    // B_BAD_INDEX, B_BAD_TYPE) and leaves the out value as it was. A found
    // message replaces the whole out message; it was parsed when its bytes
    // were added or unflattened, and costs no parse to find. Strings and data
    // point into the message and stay valid until it changes.
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindString(const char* name, const char** value) const;
    status_t FindString(const char* name, int32 index, const char** value) const;
    status_t FindString(const char* name, BString* value) const;
    status_t FindString(const char* name, int32 index, BString* value) const;
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindPoint(const char* name, int32 index, BPoint* value) const;
    status_t FindRect(const char* name, BRect* value) const;
    status_t FindRect(const char* name, int32 index, BRect* value) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindMessenger(const char* name, BMessenger* messenger) const;
    status_t FindMessenger(const char* name, int32 index, BMessenger* messenger) const;
    status_t FindMessage(const char* name, BMessage* message) const;
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;

    // Replacing changes the value at an index that exists.
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceString(const char* name, const char* value);
    status_t ReplacePoint(const char* name, BPoint value);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    // A field's position among all fields, as GetInfo(B_ANY_TYPE, index)
    // counts them, or -1 when none has that name. It holds until a field is
    // removed.
    int32 FieldIndex(const char* name) const;
    // ReplaceData for the field at a position FieldIndex answered, without
    // a search by name: for code that replaces the same fields of one
    // message many times. B_BAD_INDEX when no field is at that position.
    status_t ReplaceDataAt(int32 fieldIndex, type_code type, int32 index, const void* data,
                           ssize_t numBytes);

    // Equal code and equal fields, in the same order, with equal values.
    bool operator==(const BMessage& other) const;
    bool operator!=(const BMessage& other) const { return !(*this == other); }

private:
    struct Field;
    struct Nested;
    // The fields in the order they were added, by value: a message's fields
    // are one allocation. A message of many fields also keeps an index of
    // their names, so that building, reading or copying it stays linear in
    // its size.
    class FieldList {
    public:
        FieldList();
        FieldList(const FieldList& other);
        FieldList(FieldList&& other) noexcept;
        FieldList& operator=(const FieldList& other);
        FieldList& operator=(FieldList&& other) noexcept;
        ~FieldList();

        const Field* begin() const;
        const Field* end() const;
        Field* begin();
        Field* end();
        size_t size() const;
        bool empty() const;
        const Field& operator[](size_t index) const;
        // The field of that name, or NULL.
        const Field* Find(const char* name) const;
        const Field* Find(std::string_view name) const;
        // Appends a field of a name that is not there yet.
        Field& Add(std::string_view name, type_code type, bool fixedSize, size_t valueSize);
        void Remove(const Field* field);
        void Reserve(size_t count);
        void Clear();
        // Inline: an unflattened message takes the list it was parsed into.
        void Swap(FieldList& other) noexcept {
            fItems.swap(other.fItems);
            fIndex.swap(other.fIndex);
        }

    private:
        void IndexAll();
        std::string_view NameAt(uint32 position) const;

        std::vector<Field> fItems;
        // Only for more than a few fields: the position of each name.
        std::unique_ptr<BPrivate::NameIndex> fIndex;
    };

    const FieldList& Fields() const { return fShared ? *fShared : fFields; }
    // Before a change: a message that shares its fields copies them first.
    void Own();
    static FieldList CopyOf(const FieldList& fields);
    const Field* FindField(const char* name) const;
    const Field* FindField(std::string_view name) const;
    // For a change: owns the fields first.
    Field* FindField(const char* name);
    // The field holding value index of name, of type unless B_ANY_TYPE.
    status_t FindValue(const char* name, type_code type, int32 index, const Field** found) const;
    // ReplaceData once the field is found.
    static status_t ReplaceValue(Field& field, type_code type, int32 index, const void* data,
                                 ssize_t numBytes);
    // Appends one value; data holds size bytes of its flattened form, or
    // nested holds it for a message value.
    status_t AddValue(const char* name, type_code type, const void* data, size_t size,
                      bool isFixedSize, Nested* nested = nullptr);
    // Checks that size bytes are a valid value of type; a message value is
    // parsed into nested (which may be NULL for other types).
    static status_t CheckValue(type_code type, const void* data, size_t size, Nested* nested);
    // Levels of nested messages below this one (0: none).
    int32 NestingDepth() const;

    // Parses exactly size bytes of a flattened message found at nesting level
    // level (0: the outermost) into into, and answers the parsed message's
    // own nesting depth in depthFound. storage, when not NULL, holds the
    // bytes, so that nested values can point into it; NULL for bytes that
    // no message holds, which nested values then copy.
    static status_t ParseFlattened(const char* data, size_t size, int32 level, BMessage* into,
                                   int32* depthFound,
                                   const std::shared_ptr<const std::string>* storage = nullptr);
    // Parses the count values of a message field, which lie in the first of
    // size bytes at data, into field, and answers how many bytes they took.
    static status_t ParseMessageValues(const char* data, size_t size, Field* field, uint32 count,
                                       int32 level,
                                       const std::shared_ptr<const std::string>* storage,
                                       size_t* used);
    // Parses one nested message value of size bytes within storage.
    static status_t ParseNested(const char* data, size_t size, int32 level,
                                const std::shared_ptr<const std::string>& storage, Nested* nested);
    void AppendDump(std::string& out, int32 indent) const;

    FieldList fFields;
    // The fields of a found message, shared with the message it was found
    // in (and its other finds) and never changed: the first change copies
    // them into fFields. Most found messages are only read.
    std::shared_ptr<const FieldList> fShared;
};
