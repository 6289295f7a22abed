// A key event sent between processes is flattened by the sender and
// unflattened by the receiver; against one copy of it in memory, that should
// cost at most twice as much.
#include <BenchEvents.h>
#include <PairedRun.h>

#include <Message.h>

#include <string>

int main() {
    const BMessage keyDown = BenchKeyDown(0x26, 'a');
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
