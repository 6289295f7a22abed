// Outside bytes into a message, from a buffer and from a stream. Whatever
// parses must flatten back to the very bytes it came from, and so must every
// message nested in it, kept parsed beside its bytes; a stream read handing
// over the values of one message field must answer what a whole read
// answers, with those values and the other fields.
#include <DataIO.h>
#include <Message.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Flattened(const BMessage& message) {
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    if (message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())) != B_OK)
        __builtin_trap();
    return bytes;
}

void CheckNested(const BMessage& message) {
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(B_MESSAGE_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 v = 0; v < count; v++) {
            const void* data;
            ssize_t size;
            BMessage found;
            if (message.FindData(name, B_MESSAGE_TYPE, v, &data, &size) != B_OK ||
                message.FindMessage(name, v, &found) != B_OK ||
                Flattened(found) != std::string(static_cast<const char*>(data), size_t(size)))
                __builtin_trap();
            CheckNested(found);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    BMessage message;
    if (message.Unflatten(bytes, static_cast<ssize_t>(size)) == B_OK) {
        std::string again = Flattened(message);
        if (again.size() > size || std::memcmp(again.data(), bytes, again.size()) != 0)
            __builtin_trap();
        CheckNested(message);
    }
    BMemoryIO stream(data, size);
    BMessage fromStream;
    status_t whole = fromStream.Unflatten(&stream);

    // The field handed over: the first message field of what parsed, else
    // the name the first field's head gives (after the 20-byte header: type,
    // flags, the name's length, the name), so that damaged bytes are read
    // handing over a field they hold.
    const char* found = nullptr;
    type_code type;
    std::string name = "spec";
    if (whole == B_OK && fromStream.GetInfo(B_MESSAGE_TYPE, 0, &found, &type) == B_OK)
        name = found;
    else if (size > 26 && size >= 26 + size_t(data[25]))
        name.assign(bytes + 26, data[25]);
    BMemoryIO again(data, size);
    BMessage rest;
    std::vector<BMessage> values;
    status_t handed = rest.Unflatten(&again, name.c_str(), [&](BMessage& value) {
        values.push_back(std::move(value));
        return B_OK;
    });
    if (handed != whole)
        __builtin_trap();
    if (whole == B_OK) {
        BMessage value;
        size_t count = 0;
        for (; fromStream.FindMessage(name.c_str(), int32(count), &value) == B_OK; count++)
            if (count >= values.size() || values[count] != value)
                __builtin_trap();
        if (count != values.size())
            __builtin_trap();
        if (count > 0)
            fromStream.RemoveName(name.c_str());
        if (rest != fromStream)
            __builtin_trap();
    }
    return 0;
}
