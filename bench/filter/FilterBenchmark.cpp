// The cost the add-on adds to every input event on the input server's
// thread: a key event walked through hotkey tables of several sizes, bound
// and unbound, and a pointer event with the drain that follows every event.
#include "RunningMap.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <benchmark/benchmark.h>

namespace {

constexpr int32 kBoundKey = 0x26;
constexpr int32 kUnboundKey = 0x3c;

// A settings file whose entries bind distinct keys other than kUnboundKey,
// the last one kBoundKey, each to a beep under control without shift.
BMessage Settings(int32 entries) {
    BMessage settings;
    for (int32 i = 0; i < entries; i++) {
        BMessage entry;
        entry.AddInt32("key", i == entries - 1 ? kBoundKey : 0x100 + i);
        BMessage act;
        BeepCommandActuator(0, nullptr).Archive(&act, true);
        entry.AddMessage("act", &act);
        BMessage tester;
        HasBitsFieldTester(B_CONTROL_KEY, B_SHIFT_KEY).Archive(&tester, true);
        entry.AddMessage("modtester", &tester);
        settings.AddMessage("spec", &entry);
    }
    return settings;
}

BMessage KeyUp(int32 key) {
    BMessage event(B_KEY_UP);
    event.AddInt64("when", 0);
    event.AddInt32("key", key);
    event.AddInt32("modifiers", B_CONTROL_KEY | B_LEFT_CONTROL_KEY);
    return event;
}

// A running map whose table is loaded, with the registry ready for it.
RunningMap StartedMap(int32 entries) {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    // A beep swallows its key-up too, and touches nothing else.
    return RunningMap(Settings(entries), KeyUp(kBoundKey));
}

void KeyEventThroughTable(benchmark::State& state, int32 key) {
    RunningMap running = StartedMap(int32(state.range(0)));
    BMessage event = KeyUp(key);
    BList out;
    for (auto _ : state)
        benchmark::DoNotOptimize(running.Map()->KeyEvent(&event, &out, running.Executor()));
    state.SetItemsProcessed(state.iterations());
}

void BM_UnboundKeyEvent(benchmark::State& state) {
    KeyEventThroughTable(state, kUnboundKey);
}
void BM_BoundKeyEvent(benchmark::State& state) {
    KeyEventThroughTable(state, kBoundKey);
}

void BM_PointerEventAndDrain(benchmark::State& state) {
    RunningMap running = StartedMap(int32(state.range(0)));
    BMessage moved(B_MOUSE_MOVED);
    moved.AddInt64("when", 0);
    moved.AddPoint("where", BPoint(100, 200));
    moved.AddInt32("buttons", 0);
    moved.AddInt32("modifiers", 0);
    BList out;
    for (auto _ : state) {
        running.Map()->MouseMoved(&moved);
        running.Map()->DrainInjectedEvents(&moved, &out, running.Executor());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_UnboundKeyEvent)->Arg(1)->Arg(50)->Arg(500);
BENCHMARK(BM_BoundKeyEvent)->Arg(1)->Arg(50)->Arg(500);
BENCHMARK(BM_PointerEventAndDrain)->Arg(50);
