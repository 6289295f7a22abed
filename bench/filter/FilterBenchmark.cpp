// The cost the add-on adds to every input event on the input server's
// thread: a key event walked through hotkey tables of several sizes, bound
// and unbound, and a pointer event with the drain that follows every event.
#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <CommandExecutor.h>
#include <KeyCommandMap.h>

#include <AppDefs.h>
#include <File.h>
#include <InterfaceDefs.h>
#include <Messenger.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

// A running map and executor over a temporary settings file, with the table
// loaded.
class RunningMap {
public:
    explicit RunningMap(int32 entries) {
        RegisterBitFieldTesters();
        RegisterCommandActuators();
        char folder[] = "/tmp/velnor-bench.XXXXXX";
        fFolder = mkdtemp(folder);
        fPath = fFolder + "/velnor_settings";
        BMessage settings = Settings(entries);
        FILE* file = fopen(fPath.c_str(), "wb");
        std::string flat(size_t(settings.FlattenedSize()), '\0');
        settings.Flatten(flat.data(), ssize_t(flat.size()));
        fwrite(flat.data(), 1, flat.size(), file);
        fclose(file);

        fMap = new KeyCommandMap(fPath.c_str());
        fExecutor = new CommandExecutor();
        fExecutorMessenger = BMessenger(fExecutor, nullptr);
        fMap->Run();
        fExecutor->Run();
        // The first load runs on the map's thread: wait until the bound key
        // is swallowed (its key-up beeps not, and touches nothing else).
        BMessage bound = KeyUp(kBoundKey);
        BList out;
        while (fMap->KeyEvent(&bound, &out, fExecutorMessenger) != B_SKIP_MESSAGE)
            usleep(1000);
    }
    ~RunningMap() {
        if (fMap->Lock())
            fMap->Quit();
        if (fExecutor->Lock())
            fExecutor->Quit();
        unlink(fPath.c_str());
        rmdir(fFolder.c_str());
    }

    KeyCommandMap* Map() { return fMap; }
    const BMessenger& Executor() const { return fExecutorMessenger; }

private:
    std::string fFolder;
    std::string fPath;
    KeyCommandMap* fMap;
    CommandExecutor* fExecutor;
    BMessenger fExecutorMessenger;
};

void KeyEventThroughTable(benchmark::State& state, int32 key) {
    RunningMap running(int32(state.range(0)));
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
    RunningMap running(int32(state.range(0)));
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
