// The flattened form of a BMessage (docs/flattened-message.md). Parsing is
// the one place where outside bytes become a message: every length is checked
// against the bytes that are really there before it is used, so truncated or
// hostile input fails with an error and never allocates more than it backs.
#include <DataIO.h>
#include <Message.h>
#include <MessageField.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

using BPrivate::kMaxFlattenedMessageSize;
using BPrivate::kMaxMessageNesting;

namespace {

// The flattened form is little-endian, and so is every host this runs on:
// numbers are read and written as their bytes in memory.
static_assert(std::endian::native == std::endian::little);

constexpr uint32 kMagic = 0x47534D56; // the bytes "VMSG"
constexpr uint16 kVersion = 1;
constexpr size_t kHeaderSize = 20;
constexpr uint8 kFieldFixedSize = 0x01;
// type, flags, name length, count, and one size: the least a field takes.
constexpr size_t kMinFieldSize = 4 + 1 + 1 + 4 + 4;
// Streams are read in pieces of this size, so that a header claiming a large
// size costs memory only as the bytes really arrive.
constexpr size_t kStreamChunk = 64 * 1024;

class Reader {
public:
    Reader(const char* data, size_t size) : fData(data), fLeft(size) {}

    size_t Left() const { return fLeft; }
    const char* Position() const { return fData; }

    bool Take(size_t size, const char** bytes) {
        if (size > fLeft)
            return false;
        *bytes = fData;
        fData += size;
        fLeft -= size;
        return true;
    }
    bool ReadUInt16(uint16* value) { return ReadLittleEndian(value); }
    bool ReadUInt32(uint32* value) { return ReadLittleEndian(value); }

private:
    template <typename T> bool ReadLittleEndian(T* value) {
        const char* bytes;
        if (!Take(sizeof(T), &bytes))
            return false;
        std::memcpy(value, bytes, sizeof(T));
        return true;
    }

    const char* fData;
    size_t fLeft;
};

// Reads the bytes of one message from a stream in pieces, never past the
// message's end, and keeps only the piece being parsed: what Take answers is
// valid until the next Take.
class StreamReader {
public:
    StreamReader(BDataIO* stream, size_t size) : fStream(stream), fUnread(size) {}

    // The message's bytes not taken yet.
    size_t Left() const { return fUnread + fBuffer.size() - fCursor; }
    // Why the last Take failed: the stream's error, or B_BAD_DATA for more
    // than the message holds.
    status_t Status() const { return fStatus; }

    bool Take(size_t size, const char** bytes) {
        if (size > fBuffer.size() - fCursor && !Fill(size - (fBuffer.size() - fCursor)))
            return false;
        *bytes = fBuffer.data() + fCursor;
        fCursor += size;
        return true;
    }

private:
    bool Fill(size_t missing) {
        if (missing > fUnread) {
            fStatus = B_BAD_DATA;
            return false;
        }
        fBuffer.erase(0, fCursor);
        fCursor = 0;
        size_t piece = std::min(fUnread, std::max(missing, kStreamPiece));
        size_t start = fBuffer.size();
        fBuffer.resize(start + piece);
        fStatus = fStream->ReadExactly(fBuffer.data() + start, piece);
        if (fStatus != B_OK)
            return false;
        fUnread -= piece;
        return true;
    }

    static constexpr size_t kStreamPiece = 16 * 1024;
    BDataIO* fStream;
    size_t fUnread;
    std::string fBuffer;
    size_t fCursor = 0;
    status_t fStatus = B_OK;
};

class Writer {
public:
    explicit Writer(char* buffer) : fCursor(buffer) {}

    void Bytes(const void* data, size_t size) {
        BPrivate::CopyBytes(fCursor, static_cast<const char*>(data), size);
        fCursor += size;
    }
    void UInt8(uint8 value) { Bytes(&value, sizeof value); }
    void UInt16(uint16 value) { Bytes(&value, sizeof value); }
    void UInt32(uint32 value) { Bytes(&value, sizeof value); }

private:
    char* fCursor;
};

// The fixed header, as it lies in the bytes.
struct Header {
    uint32 magic;
    uint16 version;
    uint16 flags;
    uint32 totalSize;
    uint32 what;
    uint32 fieldCount;
};
static_assert(sizeof(Header) == kHeaderSize);

// Reads and checks the fixed header. The total size is checked against the
// limit only; whether the bytes are there is the caller's to check.
status_t ReadHeader(Reader& reader, Header* header) {
    // The magic first: bytes too short to be a message at all are
    // B_BAD_DATA, other bytes B_NOT_A_MESSAGE, then the rest in one take.
    uint32 magic;
    if (reader.Left() < sizeof magic)
        return B_BAD_DATA;
    std::memcpy(&magic, reader.Position(), sizeof magic);
    if (magic != kMagic)
        return B_NOT_A_MESSAGE;
    const char* bytes;
    if (!reader.Take(kHeaderSize, &bytes))
        return B_BAD_DATA;
    std::memcpy(header, bytes, kHeaderSize);
    if (header->version != kVersion || header->flags != 0)
        return B_BAD_DATA;
    if (header->totalSize > kMaxFlattenedMessageSize)
        return B_MESSAGE_TOO_LARGE;
    if (header->totalSize < kHeaderSize)
        return B_BAD_DATA;
    return B_OK;
}

// Whether text holds a NUL byte. Names are a few bytes: a loop of its own
// costs less than a call of memchr.
bool HoldsNul(std::string_view text) {
    for (char byte : text)
        if (byte == '\0')
            return true;
    return false;
}

// A message that failed to unflatten is left empty.
status_t Emptied(BMessage* message, status_t status) {
    message->MakeEmpty();
    message->what = 0;
    return status;
}

} // namespace

ssize_t BMessage::FlattenedSize() const {
    size_t size = kHeaderSize;
    for (const Field& field : Fields()) {
        size += 4 + 1 + 1 + field.name.size() + 4;
        // A fixed-size field has one size, any other one size per value.
        size += (field.fixedSize ? 4 : 4 * field.count) + field.ValuesSize();
    }
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const {
    if (buffer == nullptr)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (static_cast<size_t>(needed) > kMaxFlattenedMessageSize)
        return B_MESSAGE_TOO_LARGE;
    if (size < needed)
        return B_BAD_VALUE;
    Writer writer(buffer);
    writer.UInt32(kMagic);
    writer.UInt16(kVersion);
    writer.UInt16(0);
    writer.UInt32(static_cast<uint32>(needed));
    writer.UInt32(what);
    const FieldList& fields = Fields();
    writer.UInt32(static_cast<uint32>(fields.size()));
    for (const Field& field : fields) {
        writer.UInt32(field.type);
        writer.UInt8(field.fixedSize ? kFieldFixedSize : 0);
        writer.UInt8(static_cast<uint8>(field.name.size()));
        writer.Bytes(field.name.data(), field.name.size());
        writer.UInt32(static_cast<uint32>(field.count));
        if (field.fixedSize) {
            writer.UInt32(static_cast<uint32>(field.valueSize));
            // Message values are not kept back to back in data.
            if (field.type != B_MESSAGE_TYPE) {
                writer.Bytes(field.data.data(), field.data.size());
                continue;
            }
        }
        for (size_t i = 0; i < field.count; i++) {
            std::string_view value = field.Value(i);
            if (!field.fixedSize)
                writer.UInt32(static_cast<uint32>(value.size()));
            writer.Bytes(value.data(), value.size());
        }
    }
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const {
    if (stream == nullptr)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (static_cast<size_t>(needed) > kMaxFlattenedMessageSize)
        return B_MESSAGE_TOO_LARGE;
    std::string buffer(static_cast<size_t>(needed), '\0');
    status_t status = Flatten(buffer.data(), needed);
    if (status == B_OK)
        status = stream->WriteExactly(buffer.data(), buffer.size());
    if (status == B_OK && size != nullptr)
        *size = needed;
    return status;
}

status_t BMessage::ParseFlattened(const char* data, size_t size, int32 level, BMessage* into,
                                  int32* depthFound,
                                  const std::shared_ptr<const std::string>* storage) {
    if (level > kMaxMessageNesting)
        return B_BAD_DATA;
    Reader reader(data, size);
    Header header;
    status_t status = ReadHeader(reader, &header);
    if (status != B_OK)
        return status;
    if (header.totalSize != size)
        return B_BAD_DATA;
    if (header.fieldCount > reader.Left() / kMinFieldSize)
        return B_BAD_DATA;

    FieldList fields;
    // A field in memory is many times its smallest flattened size, so
    // outside bytes that claim many fields reserve room for a few only;
    // the list grows with the fields actually read.
    constexpr uint32 kFieldsReservedAtMost = 64;
    fields.Reserve(std::min(header.fieldCount, kFieldsReservedAtMost));
    int32 depth = 0;
    // A mark for each name read so far, of its length and first byte: a
    // name whose mark is new cannot be there yet, so most fields skip the
    // search for it.
    uint64 namesMarked = 0;
    for (uint32 i = 0; i < header.fieldCount; i++) {
        // type, flags and the name's length, then the name, the count and,
        // for a fixed size, the size: two takes, each checked against what
        // is left.
        const char* head;
        const char* name;
        if (!reader.Take(6, &head))
            return B_BAD_DATA;
        uint32 type, count;
        std::memcpy(&type, head, 4);
        uint8 flags = static_cast<uint8>(head[4]);
        uint8 nameLength = static_cast<uint8>(head[5]);
        bool fixedSize = (flags & kFieldFixedSize) != 0;
        if (!reader.Take(size_t(nameLength) + (fixedSize ? 8 : 4), &name))
            return B_BAD_DATA;
        std::memcpy(&count, name + nameLength, 4);
        std::string_view nameView(name, nameLength);
        uint64 mark =
            uint64(1) << ((nameLength * 7u + (nameLength > 0 ? uint8(name[0]) : 0u)) % 64);
        bool maybeThere = (namesMarked & mark) != 0;
        namesMarked |= mark;
        if (type == B_ANY_TYPE || (flags & ~kFieldFixedSize) != 0 || count == 0 ||
            HoldsNul(nameView) || (maybeThere && fields.Find(nameView) != nullptr))
            return B_BAD_DATA;
        size_t typeSize = BPrivate::message_value_size(type);
        if (!fixedSize && typeSize != 0)
            return B_BAD_DATA;

        uint32 fixedValueSize = 0;
        if (fixedSize) {
            std::memcpy(&fixedValueSize, name + nameLength + 4, 4);
            // Multiplied rather than divided, which costs less; both are
            // at most 32 bits, so the product cannot overflow.
            if (fixedValueSize == 0 || (typeSize != 0 && fixedValueSize != typeSize) ||
                uint64(count) * fixedValueSize > reader.Left())
                return B_BAD_DATA;
        } else if (count > reader.Left() / 4) {
            return B_BAD_DATA;
        }

        // Only this field is changed until the next one is added.
        Field& field = fields.Add(nameView, type, fixedSize, fixedValueSize);
        if (type == B_MESSAGE_TYPE) {
            size_t used;
            const char* values = reader.Position();
            if (ParseMessageValues(values, reader.Left(), &field, count, level, storage, &used) !=
                    B_OK ||
                !reader.Take(used, &values))
                return B_BAD_DATA;
            for (const Nested& nested : field.messages)
                depth = std::max<int32>(depth, nested.depth);
        } else if (fixedSize) {
            // The values lie back to back, as they are kept: one take. Their
            // size is all there is to check of them, done above, but for
            // strings, which must end in a NUL.
            size_t bytes = size_t(count) * fixedValueSize;
            const char* values;
            if (!reader.Take(bytes, &values))
                return B_BAD_DATA;
            for (uint32 v = 0; type == B_STRING_TYPE && v < count; v++)
                if (values[size_t(v + 1) * fixedValueSize - 1] != '\0')
                    return B_BAD_DATA;
            field.data.assign(values, bytes);
            field.count = count;
        } else {
            // The last value ends where the bytes do.
            if (count > 1)
                field.ends.reserve(count - 1);
            for (uint32 v = 0; v < count; v++) {
                uint32 valueSize;
                const char* value;
                // A string must end in a NUL, as for AddData; checked in
                // place, for every text of every event.
                if (!reader.ReadUInt32(&valueSize) || !reader.Take(valueSize, &value) ||
                    (type == B_STRING_TYPE && (valueSize == 0 || value[valueSize - 1] != '\0')))
                    return B_BAD_DATA;
                field.Append(value, valueSize);
            }
        }
    }
    if (reader.Left() != 0)
        return B_BAD_DATA;

    into->fFields.Swap(fields);
    into->fShared.reset();
    into->what = header.what;
    *depthFound = depth;
    return B_OK;
}

status_t BMessage::ParseMessageValues(const char* data, size_t size, Field* field, uint32 count,
                                      int32 level,
                                      const std::shared_ptr<const std::string>* storage,
                                      size_t* used) {
    // First only the sizes, checked against the size there, to find where
    // the values end.
    Reader reader(data, size);
    for (uint32 v = 0; v < count; v++) {
        uint32 valueSize = static_cast<uint32>(field->valueSize);
        const char* value;
        if ((!field->fixedSize && !reader.ReadUInt32(&valueSize)) ||
            !reader.Take(valueSize, &value))
            return B_BAD_DATA;
    }
    size_t extent = size - reader.Left();
    // Bytes that no message holds yet are copied once, for the whole field;
    // the values, and messages nested in them, point into that copy.
    std::shared_ptr<const std::string> held =
        storage != nullptr ? *storage : std::make_shared<const std::string>(data, extent);
    Reader values(storage != nullptr ? data : held->data(), extent);
    field->messages.reserve(count);
    for (uint32 v = 0; v < count; v++) {
        uint32 valueSize = static_cast<uint32>(field->valueSize);
        const char* value;
        // Checked above; read again from where they are kept.
        Nested nested;
        if ((!field->fixedSize && !values.ReadUInt32(&valueSize)) ||
            !values.Take(valueSize, &value) ||
            ParseNested(value, valueSize, level, held, &nested) != B_OK)
            return B_BAD_DATA;
        field->Append(std::move(nested));
    }
    *used = extent;
    return B_OK;
}

status_t BMessage::ParseNested(const char* data, size_t size, int32 level,
                               const std::shared_ptr<const std::string>& storage, Nested* nested) {
    BMessage parsed;
    int32 depth;
    status_t status = ParseFlattened(data, size, level + 1, &parsed, &depth, &storage);
    if (status != B_OK)
        return status;
    nested->what = parsed.what;
    nested->depth = static_cast<uint8>(depth + 1);
    nested->fields = std::make_shared<const FieldList>(std::move(parsed.fFields));
    nested->storage = storage;
    nested->bytes = std::string_view(data, size);
    return B_OK;
}

status_t BMessage::Unflatten(const char* flatBuffer) {
    if (flatBuffer == nullptr)
        return Emptied(this, B_BAD_VALUE);
    // The caller vouches for a whole message, so the header's own size is
    // the bound; the magic is checked before the size is believed.
    Reader reader(flatBuffer, kHeaderSize);
    uint32 magic, size;
    uint16 version, flags;
    if (!reader.ReadUInt32(&magic) || magic != kMagic || !reader.ReadUInt16(&version) ||
        !reader.ReadUInt16(&flags) || !reader.ReadUInt32(&size))
        return Emptied(this, B_NOT_A_MESSAGE);
    return Unflatten(flatBuffer, static_cast<ssize_t>(size));
}

status_t BMessage::Unflatten(const char* flatBuffer, ssize_t size) {
    status_t status = B_BAD_VALUE;
    if (flatBuffer != nullptr && size >= 0) {
        // Bytes after the message are not its own: the size its header
        // gives bounds it when that size is plausible. The header itself is
        // read and checked once, by the parse.
        size_t bound = static_cast<size_t>(size);
        uint32 total;
        if (bound >= kHeaderSize) {
            std::memcpy(&total, flatBuffer + 8, sizeof total);
            if (total >= kHeaderSize && total < bound)
                bound = total;
        }
        int32 depth;
        status = ParseFlattened(flatBuffer, bound, 0, this, &depth);
    }
    return status == B_OK ? B_OK : Emptied(this, status);
}

status_t BMessage::Unflatten(BDataIO* stream) {
    status_t status = B_BAD_VALUE;
    std::string buffer;
    if (stream != nullptr) {
        buffer.resize(kHeaderSize);
        status = stream->ReadExactly(buffer.data(), kHeaderSize);
        Header header{};
        if (status == B_OK) {
            Reader reader(buffer.data(), buffer.size());
            status = ReadHeader(reader, &header);
        }
        while (status == B_OK && buffer.size() < header.totalSize) {
            size_t piece = std::min(kStreamChunk, header.totalSize - buffer.size());
            size_t start = buffer.size();
            buffer.resize(start + piece);
            status = stream->ReadExactly(buffer.data() + start, piece);
        }
    }
    if (status == B_OK)
        return Unflatten(buffer.data(), static_cast<ssize_t>(buffer.size()));
    return Emptied(this, status);
}

// Only the framing of the fields is read here: the values of name are parsed
// one by one as they arrive, and every other field is copied as it stands
// and parsed at the end as one message, so that each is checked exactly as
// Unflatten checks it.
status_t BMessage::Unflatten(BDataIO* stream, const char* name,
                             const std::function<status_t(BMessage& value)>& take) {
    if (stream == nullptr || name == nullptr)
        return Emptied(this, B_BAD_VALUE);
    char head[kHeaderSize];
    Header header{};
    status_t status = stream->ReadExactly(head, kHeaderSize);
    if (status == B_OK) {
        Reader reader(head, kHeaderSize);
        status = ReadHeader(reader, &header);
    }
    if (status != B_OK)
        return Emptied(this, status);

    StreamReader reader(stream, header.totalSize - kHeaderSize);
    // Filled in once the other fields are counted.
    std::string others(kHeaderSize, '\0');
    uint32 otherCount = 0;
    bool nameSeen = false;
    auto taken = [&](size_t size, const char** bytes) {
        if (reader.Take(size, bytes))
            return true;
        status = reader.Status();
        return false;
    };
    for (uint32 i = 0; i < header.fieldCount && status == B_OK; i++) {
        // type, flags and the name's length; then the name, the count and,
        // for a field of fixed size, the size of its values.
        const char* bytes;
        if (!taken(6, &bytes))
            break;
        std::string fieldHead(bytes, 6);
        uint8 flags = static_cast<uint8>(fieldHead[4]);
        uint8 nameLength = static_cast<uint8>(fieldHead[5]);
        bool fixedSize = (flags & kFieldFixedSize) != 0;
        if (!taken(size_t(nameLength) + 4 + (fixedSize ? 4 : 0), &bytes))
            break;
        fieldHead.append(bytes, size_t(nameLength) + 4 + (fixedSize ? 4 : 0));
        uint32 type, count, fixedValueSize = 0;
        std::memcpy(&type, fieldHead.data(), 4);
        std::memcpy(&count, fieldHead.data() + 6 + nameLength, 4);
        if (fixedSize)
            std::memcpy(&fixedValueSize, fieldHead.data() + 10 + nameLength, 4);
        bool named = std::string_view(fieldHead.data() + 6, nameLength) == name;
        bool handed = named && type == B_MESSAGE_TYPE;
        // Values are read one by one below, so their count is bounded here.
        if ((named && nameSeen) || (flags & ~kFieldFixedSize) != 0 || count == 0 ||
            (fixedSize && (fixedValueSize == 0 || count > reader.Left() / fixedValueSize)) ||
            (!fixedSize && count > reader.Left() / 4)) {
            status = B_BAD_DATA;
            break;
        }
        nameSeen = nameSeen || named;
        if (!handed) {
            others += fieldHead;
            otherCount++;
        }
        for (uint32 v = 0; v < count && status == B_OK; v++) {
            uint32 valueSize = fixedValueSize;
            if (!fixedSize) {
                if (!taken(4, &bytes))
                    break;
                std::memcpy(&valueSize, bytes, 4);
                if (!handed)
                    others.append(bytes, 4);
            }
            if (!taken(valueSize, &bytes))
                break;
            if (!handed) {
                others.append(bytes, valueSize);
                continue;
            }
            BMessage value;
            int32 depth;
            status = ParseFlattened(bytes, valueSize, 1, &value, &depth);
            if (status != B_OK)
                status = B_BAD_DATA;
            else
                status = take(value);
        }
    }
    if (status == B_OK && reader.Left() != 0)
        status = B_BAD_DATA;
    if (status == B_OK) {
        Writer writer(others.data());
        writer.UInt32(kMagic);
        writer.UInt16(kVersion);
        writer.UInt16(0);
        writer.UInt32(static_cast<uint32>(others.size()));
        writer.UInt32(header.what);
        writer.UInt32(otherCount);
        int32 depth;
        status = ParseFlattened(others.data(), others.size(), 0, this, &depth);
    }
    return status == B_OK ? B_OK : Emptied(this, status);
}
