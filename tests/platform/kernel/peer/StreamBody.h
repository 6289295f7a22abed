// The body of the index-th message of a stream between the tests and
// port_peer: reproducible, of varying size, so the reader checks every byte.
#pragma once

#include <SupportDefs.h>

#include <string>

inline std::string StreamBody(int32 index) {
    std::string body(size_t(index % 300), '\0');
    for (size_t i = 0; i < body.size(); i++)
        body[i] = char((index * 31 + int32(i)) & 0xff);
    return body;
}
