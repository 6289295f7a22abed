// What typing costs on the input server's thread: one key-down of a
// 100-character sequence appends 200 events, against the floor of 200 plain
// copies of the triggering event. Keys, modifiers and key states are found
// when the actuator is built, so the key-down should allocate exactly what
// the copies do, plus its one working copy.
#include "AllocationCount.h"

#include <CommandActuators.h>
#include <KeyInfos.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int32 kKeystrokes = 100;

// A key-down as the input server makes it.
BMessage KeyDown() {
    BMessage event(B_KEY_DOWN);
    event.AddInt64("when", 0);
    event.AddInt32("key", 0x26);
    event.AddInt32("modifiers", B_CONTROL_KEY | B_LEFT_CONTROL_KEY);
    const uint8 states[16] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0x08, 0, 0, 0, 0};
    event.AddData("states", B_UINT8_TYPE, states, sizeof states, true);
    event.AddInt32("raw_char", '\t');
    event.AddInt8("byte", '\t');
    event.AddString("bytes", "\t");
    return event;
}

// Allocations per event appended, the event itself included.
void CountAllocations(benchmark::State& state, int64 before) {
    state.counters["allocs/event"] =
        double(AllocationCount() - before) / (double(state.iterations()) * 2 * kKeystrokes);
}

void DeleteEvents(BList& events) {
    for (int32 i = 0; i < events.CountItems(); i++)
        delete static_cast<BMessage*>(events.ItemAt(i));
    events.MakeEmpty();
}

void BM_KeyDownOfASequence(benchmark::State& state) {
    InitKeyIndices();
    // Letters, shifted characters, a named key and a code point: 20
    // keystrokes, then plain text up to 100.
    std::string text = "$$shift-h$$ello, World! $$tab$$ $$0x20AC$$ 5 ";
    const std::string words = "the quick brown fox jumps over the lazy dog ";
    for (size_t i = 0; i < kKeystrokes - 20; i++)
        text += words[i % words.size()];
    char keyword[] = "*InsertString";
    char* argv[] = {keyword, text.data(), nullptr};
    KeyStrokeSequenceCommandActuator actuator(2, argv);
    BMessage archive;
    actuator.Archive(&archive, true);
    const char* sequence = nullptr;
    archive.FindString("sequence", &sequence);
    if (std::string(sequence).size() != kKeystrokes)
        state.SkipWithError("the sequence is not 100 keystrokes long");
    const BMessage keyDown = KeyDown();
    BList events(2 * kKeystrokes);
    const int64 before = AllocationCount();
    for (auto _ : state) {
        void* asyncData = nullptr;
        benchmark::DoNotOptimize(actuator.KeyEvent(&keyDown, &events, &asyncData, nullptr));
        DeleteEvents(events);
    }
    CountAllocations(state, before);
}

void BM_PlainCopiesOfTheKeyDown(benchmark::State& state) {
    const BMessage keyDown = KeyDown();
    BList events(2 * kKeystrokes);
    const int64 before = AllocationCount();
    for (auto _ : state) {
        for (int32 i = 0; i < 2 * kKeystrokes; i++)
            events.AddItem(new BMessage(keyDown));
        DeleteEvents(events);
    }
    CountAllocations(state, before);
}

} // namespace

BENCHMARK(BM_KeyDownOfASequence);
BENCHMARK(BM_PlainCopiesOfTheKeyDown);
