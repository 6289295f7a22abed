// Outside bytes as the event records of an input device, read through a
// pipe in pieces of the size the first byte picks, so that records arrive
// split. Whatever they hold, every change names a key that has a raw key
// code (one the way back to Linux finds), or exactly one button.
#include "DeviceSource.h"

#include <LinuxKeyCodes.h>

#include <fcntl.h>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int ends[2];
    if (size == 0 || pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    std::string error;
    auto source = DeviceSource::Open("/proc/self/fd/" + std::to_string(ends[0]), &error);
    close(ends[0]);
    size_t piece = data[0] % 64 + 1;
    std::vector<DeviceInput> inputs;
    for (size_t offset = 1; source != nullptr && offset < size; offset += piece) {
        if (write(ends[1], data + offset, std::min(piece, size - offset)) < 0)
            __builtin_trap();
        source->Read(&inputs);
    }
    close(ends[1]);
    while (source != nullptr && source->Read(&inputs) == DeviceSource::Status::Open) {
    }
    for (const DeviceInput& input : inputs) {
        bool key = input.kind == DeviceInput::Kind::KeyDown ||
                   input.kind == DeviceInput::Kind::KeyUp ||
                   input.kind == DeviceInput::Kind::KeyRepeat;
        bool button = input.kind == DeviceInput::Kind::ButtonDown ||
                      input.kind == DeviceInput::Kind::ButtonUp;
        bool oneButton = input.buttons == 1 || input.buttons == 2 || input.buttons == 4;
        if ((key && LinuxKeyOfRawKey(input.key) < 0) || (button && !oneButton))
            __builtin_trap();
    }
    return 0;
}
