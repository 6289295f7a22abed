// The add-on's costs that grow with the hotkey table: what a key event that
// no hotkey names costs on the input server's thread with 1000 hotkeys,
// against 10 and against one copy of the event, and what a reload of a
// 1000-hotkey settings file costs against unflattening that file alone.
#include "RunningMap.h"

#include <BenchEvents.h>
#include <PairedRun.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyCommandMap.h>

#include <AppDefs.h>
#include <DataIO.h>
#include <InterfaceDefs.h>
#include <List.h>

#include <string>

namespace {

// The key that no hotkey names; kBoundKey is the last entry's.
constexpr int32 kUnboundKey = 0x3c;
constexpr int32 kBoundKey = 0x26;

// A table as people make them: hotkeys spread over the keyboard's keys under
// several modifier conditions, each launching a program with a few words.
BMessage Settings(int32 entries) {
    const uint32 conditions[][2] = {{B_CONTROL_KEY, B_SHIFT_KEY | B_OPTION_KEY},
                                    {B_CONTROL_KEY | B_SHIFT_KEY, B_OPTION_KEY},
                                    {B_COMMAND_KEY, 0},
                                    {B_OPTION_KEY | B_CONTROL_KEY, B_SHIFT_KEY}};
    BMessage settings;
    for (int32 i = 0; i < entries; i++) {
        int32 key = 1 + i % 0x7e;
        if (key >= kUnboundKey)
            key++;
        if (i == entries - 1)
            key = kBoundKey;
        const uint32* condition = conditions[(i / 0x7e) % 4];
        std::string title = "hotkey " + std::to_string(i);
        char program[] = "/usr/bin/true";
        char flag[] = "--title";
        char* argv[] = {program, flag, title.data(), nullptr};
        BMessage tester, act;
        HasBitsFieldTester(condition[0], condition[1]).Archive(&tester, true);
        LaunchCommandActuator(3, argv).Archive(&act, true);
        BMessage entry;
        entry.AddInt32("key", key);
        entry.AddMessage("act", &act);
        entry.AddMessage("modtester", &tester);
        settings.AddMessage("spec", &entry);
    }
    return settings;
}

// A running map over that many hotkeys; one of kBoundKey holds under
// control alone, and a launch swallows its key-up.
RunningMap StartedMap(int32 entries) {
    BMessage loaded = BenchKeyDown(kBoundKey, 'a');
    loaded.what = B_KEY_UP;
    return RunningMap(Settings(entries), loaded);
}

} // namespace

// With an argument, runs only the row it names ("P1" or "P4").
int main(int argc, char** argv) {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    auto runs = [&](const char* row) { return argc < 2 || std::string(argv[1]) == row; };

    if (runs("P1")) {
        RunningMap large = StartedMap(1000), small = StartedMap(10);
        BMessage event = BenchKeyDown(kUnboundKey, 'a');
        BList out;
        int32 sink = 0;
        auto throughLarge = [&] { sink += large.Filter(&event, &out); };
        PairResult tables = RunPair(
            throughLarge, [&] { sink += small.Filter(&event, &out); }, 20000);
        PrintPair("P1", "add-on Filter for a key-down no hotkey names, 1000 hotkeys vs 10", tables,
                  "ns", 1.2);
        PairResult copy = RunPair(
            throughLarge,
            [&] {
                BMessage copied(event);
                sink += int32(copied.what);
            },
            20000);
        PrintPair("P1", "the same with 1000 hotkeys vs one copy of the event", copy, "ns", 1);
        if (sink == 1)
            return 1;
    }

    if (!runs("P4"))
        return 0;
    std::string file = Flattened(Settings(1000));
    size_t entries = 0;
    PairResult reload = RunPair(
        [&] {
            BMemoryIO source(file.data(), file.size());
            BList* table = KeyCommandMap::LoadHotkeyTable(&source);
            entries += size_t(table->CountItems());
            KeyCommandMap::DeleteHKSList(table);
        },
        [&] {
            BMemoryIO source(file.data(), file.size());
            BMessage settings;
            entries += settings.Unflatten(&source) == B_OK;
        },
        5, 21);
    PrintPair("P4", "reload of a 1000-hotkey settings file vs unflattening it", reload, "ns", 2);
    return entries == 0 ? 1 : 0;
}
