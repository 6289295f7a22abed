// A key event sent between processes is flattened by the sender and
// unflattened by the receiver; against one copy of it in memory, that should
// cost at most twice as much.
#include <PairedRun.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>

#include <string>

namespace {

// A key-down as the input server makes it.
BMessage KeyDown() {
    BMessage event(B_KEY_DOWN);
    event.AddInt64("when", 123456789);
    event.AddInt32("key", 0x26);
    event.AddInt32("modifiers", B_CONTROL_KEY | B_LEFT_CONTROL_KEY);
    const uint8 states[16] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0};
    event.AddData("states", B_UINT8_TYPE, states, sizeof states, true);
    event.AddInt32("raw_char", 'a');
    event.AddInt8("byte", 'a');
    event.AddString("bytes", "a");
    return event;
}

} // namespace

int main() {
    const BMessage keyDown = KeyDown();
    std::string buffer(size_t(keyDown.FlattenedSize()), '\0');
    uint32 sink = 0;
    PairResult result = RunPair(
        [&] {
            ssize_t size = keyDown.FlattenedSize();
            keyDown.Flatten(buffer.data(), size);
            BMessage received;
            received.Unflatten(buffer.data(), size);
            sink += received.what;
        },
        [&] {
            BMessage copy(keyDown);
            sink += copy.what;
        },
        20000);
    PrintPair("P5", "flatten + unflatten of a key-down vs one copy of it", result, "ns", 2);
    return sink == 1 ? 1 : 0;
}
