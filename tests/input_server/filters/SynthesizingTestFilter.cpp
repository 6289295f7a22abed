// Puts synthesized key events with chosen "modifiers" words in place of a
// few function keys, the way a typing command does, and crashes on others;
// every other event passes. On the key-down of F1: h with the word of the
// shift table (0x101), then i with none; F2: a with right shift (0x201);
// F3: c with control alone (0x04), as the control table's word is; F4: h
// with the shift table's word, a tap of the left shift key itself, and h
// with that word again. Their key-ups are swallowed. F9 never returns, F10 overflows the stack, F11
// aborts the process, F12 raises SIGSEGV.
#include <AppDefs.h>
#include <InputServerFilter.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

struct Stroke {
    int32 key;
    int32 modifiers;
};

constexpr Stroke kF1[] = {{0x41, B_SHIFT_KEY | B_LEFT_SHIFT_KEY}, {0x2e, 0}};
constexpr Stroke kF2[] = {{0x3c, B_SHIFT_KEY | B_RIGHT_SHIFT_KEY}};
constexpr Stroke kF3[] = {{0x4e, B_CONTROL_KEY}};
constexpr Stroke kF4[] = {
    {0x41, B_SHIFT_KEY | B_LEFT_SHIFT_KEY}, {0x4b, 0}, {0x41, B_SHIFT_KEY | B_LEFT_SHIFT_KEY}};

constexpr int32 kF1Key = 0x02;
constexpr int32 kF2Key = 0x03;
constexpr int32 kF3Key = 0x04;
constexpr int32 kF4Key = 0x05;
constexpr int32 kStuckKey = 0x0a;    // F9
constexpr int32 kOverflowKey = 0x0b; // F10
constexpr int32 kAbortKey = 0x0c;    // F11
constexpr int32 kSegfaultKey = 0x0d; // F12

// Every call keeps a frame the compiler cannot drop, until the stack runs
// out; depth is never negative, but the compiler cannot know it.
int Overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth < 0)
        return 0;
    return Overflow(depth + 1) + frame[0];
}

[[noreturn]] void Block() {
    while (true)
        pause();
}

template <size_t N>
filter_result Synthesize(const BMessage& event, const Stroke (&strokes)[N], BList* outList) {
    if (event.what != B_KEY_DOWN && event.what != B_UNMAPPED_KEY_DOWN)
        return B_SKIP_MESSAGE;
    for (const Stroke& stroke : strokes) {
        for (uint32 what : {B_KEY_DOWN, B_KEY_UP}) {
            auto* synthesized = new BMessage(event);
            synthesized->what = what;
            synthesized->ReplaceInt32("key", stroke.key);
            synthesized->ReplaceInt32("modifiers", stroke.modifiers);
            outList->AddItem(synthesized);
        }
    }
    return B_DISPATCH_MESSAGE;
}

class SynthesizingTestFilter : public BInputServerFilter {
public:
    filter_result Filter(BMessage* message, BList* outList) override {
        int32 key = -1;
        if (message->FindInt32("key", &key) != B_OK)
            return B_DISPATCH_MESSAGE;
        switch (key) {
        case kF1Key:
            return Synthesize(*message, kF1, outList);
        case kF2Key:
            return Synthesize(*message, kF2, outList);
        case kF3Key:
            return Synthesize(*message, kF3, outList);
        case kF4Key:
            return Synthesize(*message, kF4, outList);
        case kStuckKey:
            Block();
        case kOverflowKey:
            return Overflow(0) == 0 ? B_DISPATCH_MESSAGE : B_SKIP_MESSAGE;
        case kAbortKey:
            std::abort();
        case kSegfaultKey:
            std::raise(SIGSEGV);
            return B_DISPATCH_MESSAGE;
        default:
            return B_DISPATCH_MESSAGE;
        }
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
    return new SynthesizingTestFilter();
}
