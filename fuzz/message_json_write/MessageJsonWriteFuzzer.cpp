// Any message that outside bytes unflatten to is written as JSON, on one
// line, indented and a field a line; each form reads back as a message
// written the same way. Only a pointer field, which is never read, or two
// field names that are not both UTF-8 and are shown alike (a byte that is
// not UTF-8 is shown as a replacement character), may make the reading fail.
#include <MessageJson.h>

#include <Message.h>

#include <set>
#include <string>

namespace {

// A field name as the writer shows it.
std::string ShownName(const char* name) {
    BMessage one;
    one.AddBool(name, true);
    return BPrivate::MessageToJson(one);
}

bool CannotReadBack(const BMessage& message) {
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    std::set<std::string> shown;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        if (type == B_POINTER_TYPE || !shown.insert(ShownName(name)).second)
            return true;
        BMessage inner;
        for (int32 j = 0; type == B_MESSAGE_TYPE && j < count; j++)
            if (message.FindMessage(name, j, &inner) == B_OK && CannotReadBack(inner))
                return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BMessage message;
    if (message.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) != B_OK)
        return 0;
    const bool readable = !CannotReadBack(message);
    const std::string line = BPrivate::MessageToJson(message);
    for (const std::string& json :
         {line, BPrivate::MessageToJson(message, 2), BPrivate::MessageToJsonLines(message)}) {
        BMessage again;
        const status_t status = BPrivate::MessageFromJson(json, &again);
        if (status != (readable ? B_OK : B_BAD_DATA) ||
            (readable && BPrivate::MessageToJson(again) != line))
            __builtin_trap();
    }
    return 0;
}
