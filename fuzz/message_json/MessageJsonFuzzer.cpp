// Any text given to the JSON reader either fails cleanly or gives a message
// whose JSON form reads back as the same message.
#include <MessageJson.h>

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    BMessage message;
    if (BPrivate::MessageFromJson(text, &message) != B_OK)
        return 0;
    BMessage again;
    if (BPrivate::MessageFromJson(BPrivate::MessageToJson(message), &again) != B_OK ||
        again != message)
        std::abort();
    return 0;
}
