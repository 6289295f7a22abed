// The latency a grabbed desktop feels: one key record written to the input
// device, to its record out of the virtual device, through the real
// input_server. Without filters, and with the hotkey add-on over tables of
// several sizes, the key unbound; the difference is what the filters add.
#include <BenchSettings.h>
#include <GrabbedServer.h>

#include <benchmark/benchmark.h>

#include <linux/input.h>

namespace {

// Writes one key change and its report, and waits for the change and its
// report to come out.
void RoundTrip(GrabbedServer& server, uint16 code, int32 value) {
    server.Write(KeyRecords(code, value));
    server.Read(2 * sizeof(input_event));
}

// One iteration is a key's press and release, each a record in and out.
void KeyThroughServer(benchmark::State& state, int32 entries) {
    BMessage settings = BeepSettings(entries);
    GrabbedServer server(entries < 0 ? nullptr : &settings);
    RoundTrip(server, KEY_A, 1);
    RoundTrip(server, KEY_A, 0);
    for (auto _ : state) {
        RoundTrip(server, KEY_A, 1);
        RoundTrip(server, KEY_A, 0);
    }
    state.SetItemsProcessed(2 * state.iterations());
}

void BM_RecordInToOutWithoutFilters(benchmark::State& state) {
    KeyThroughServer(state, -1);
}

void BM_RecordInToOutThroughTheHotkeyAddOn(benchmark::State& state) {
    KeyThroughServer(state, static_cast<int32>(state.range(0)));
}

} // namespace

BENCHMARK(BM_RecordInToOutWithoutFilters)->UseRealTime();
BENCHMARK(BM_RecordInToOutThroughTheHotkeyAddOn)->Arg(0)->Arg(50)->Arg(500)->UseRealTime();
