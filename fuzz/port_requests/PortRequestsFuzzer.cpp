// Outside bytes as a port server connection reads them: a header, then the
// body it announces, again and again. What the decoder lets through must
// keep the promises the server relies on; replies are checked the same way.
#include <PortWire.h>

#include <cstring>

using namespace BPrivate::PortWire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    while (size >= sizeof(RequestHeader)) {
        RequestHeader request;
        memcpy(&request, data, sizeof(request));
        data += sizeof(request);
        size -= sizeof(request);
        const char* reason = nullptr;
        if (DecodeRequest(request, &reason) != B_OK) {
            if (reason == nullptr)
                __builtin_trap();
            break;
        }
        bool hasBody = request.operation == kWrite;
        if (request.size > B_MAX_PORT_MESSAGE_SIZE || request.operation < kWrite ||
            request.operation > kClose || (!hasBody && request.operation != kRead && request.size))
            __builtin_trap();
        size_t body = hasBody ? request.size : 0;
        if (body > size)
            break;
        data += body;
        size -= body;

        if (size < sizeof(ReplyHeader))
            break;
        ReplyHeader reply;
        memcpy(&reply, data, sizeof(reply));
        if (DecodeReply(reply, request.operation, request.size) == B_OK &&
            (reply.size > B_MAX_PORT_MESSAGE_SIZE ||
             (request.operation == kRead && reply.size > request.size)))
            __builtin_trap();
    }
    return 0;
}
