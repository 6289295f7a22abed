#include "DecimalNumbers.h"

#include <cstdint>
#include <cstdlib>

int32 DecimalToInt32(const char* text) {
    // strtoll itself saturates beyond its own range, so both ends hold.
    long long value = std::strtoll(text, nullptr, 10);
    if (value < INT32_MIN)
        return INT32_MIN;
    if (value > INT32_MAX)
        return INT32_MAX;
    return int32(value);
}
