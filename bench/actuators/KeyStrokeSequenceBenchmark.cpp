// What typing costs on the input server's thread: one key-down of a
// 100-character sequence appends 200 events, against the floor of 200 plain
// copies of the triggering event. Keys, modifiers and key states are found
// when the actuator is built, so the key-down should allocate exactly what
// the copies do, plus its one working copy.
#include "AllocationCount.h"
#include "TypingFixture.h"

#include <CommandActuators.h>
#include <KeyInfos.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <List.h>
#include <Message.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Allocations per event appended, the event itself included.
void CountAllocations(benchmark::State& state, int64 before) {
    state.counters["allocs/event"] =
        double(AllocationCount() - before) / (double(state.iterations()) * 2 * kKeystrokes);
}

void BM_KeyDownOfASequence(benchmark::State& state) {
    InitKeyIndices();
    std::unique_ptr<KeyStrokeSequenceCommandActuator> typing = HundredKeystrokes();
    KeyStrokeSequenceCommandActuator& actuator = *typing;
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
