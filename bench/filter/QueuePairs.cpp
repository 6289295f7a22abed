// A burst of commands queued through the command port, as dovelnor clients
// send them: 2,000 against 1,000, each typing ten letters, from the map's
// queue to the events its drains append on the input server's thread.
// Work that grows with the square of the queue (one list of every event of
// the burst) doubles its cost four times.
#include "RunningMap.h"

#include <BenchEvents.h>
#include <PairedRun.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyCommandMap.h>

#include <AppDefs.h>

#include <stdexcept>

namespace {

constexpr int32 kBoundKey = 0x26;
constexpr int32 kLetters = 10;

// One hotkey that beeps, so that the map tells when its table is loaded.
BMessage ProbeSettings() {
    BMessage tester, act, entry, settings;
    ConstantFieldTester(true).Archive(&tester, true);
    BeepCommandActuator(0, nullptr).Archive(&act, true);
    entry.AddInt32("key", kBoundKey);
    entry.AddMessage("act", &act);
    entry.AddMessage("modtester", &tester);
    settings.AddMessage("spec", &entry);
    return settings;
}

BMessage TypingRequest() {
    char keyword[] = "*InsertString";
    char text[] = "abcdefghij";
    char* argv[] = {keyword, text, nullptr};
    BMessage act;
    KeyStrokeSequenceCommandActuator(2, argv).Archive(&act, true);
    BMessage request(EXECUTE_ACTUATOR);
    request.AddMessage("act", &act);
    return request;
}

// Sends count requests to the map, then drains on this thread, as on the
// input server's after each event, until every letter has been appended.
void Burst(RunningMap& map, const BMessage& request, int32 count) {
    BMessenger target(map.Map(), nullptr);
    for (int32 i = 0; i < count; i++) {
        if (target.SendMessage(&request) != B_OK)
            throw std::runtime_error("the map took no request");
    }
    BMessage pointer(B_MOUSE_MOVED);
    pointer.AddPoint("where", BPoint(1, 1));
    for (int32 left = 2 * kLetters * count; left > 0;) {
        BList out;
        map.Map()->DrainInjectedEvents(&pointer, &out, map.Executor());
        left -= out.CountItems();
        for (int32 i = 0; i < out.CountItems(); i++)
            delete static_cast<BMessage*>(out.ItemAt(i));
    }
}

} // namespace

int main() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    RunningMap map(ProbeSettings(), BenchKeyDown(kBoundKey, 'a'));
    const BMessage request = TypingRequest();
    PairResult burst =
        RunPair([&] { Burst(map, request, 2000); }, [&] { Burst(map, request, 1000); }, 1, 21);
    PrintPair("L2", "2,000 queued commands typing ten letters each vs 1,000, queued to drained",
              burst, "ns", 2.2);
    return 0;
}
