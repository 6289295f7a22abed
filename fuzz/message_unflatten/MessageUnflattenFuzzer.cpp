// Outside bytes into a message, from a buffer and from a stream. Whatever
// parses must flatten back to the very bytes it came from.
#include <DataIO.h>
#include <Message.h>

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    BMessage message;
    if (message.Unflatten(bytes, static_cast<ssize_t>(size)) == B_OK) {
        std::string again(static_cast<size_t>(message.FlattenedSize()), '\0');
        if (message.Flatten(again.data(), static_cast<ssize_t>(again.size())) != B_OK ||
            again.size() > size || std::memcmp(again.data(), bytes, again.size()) != 0)
            __builtin_trap();
    }
    BMemoryIO stream(data, size);
    BMessage fromStream;
    fromStream.Unflatten(&stream);
    return 0;
}
