// The message operations on the input server's path (a key event) and on the
// settings path (a file of hotkey entries with nested archives).
#include <Message.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

BMessage KeyDownEvent() {
    BMessage key('_KYD');
    key.AddInt64("when", 123456789);
    key.AddInt32("key", 0x3c);
    key.AddInt32("modifiers", 0x1001);
    key.AddData("states", B_UINT8_TYPE, "\0\0\0\0\0\0\0\x10\0\0\0\0\0\0\0\0", 16);
    key.AddInt32("raw_char", 'a');
    key.AddInt8("byte", 'a');
    key.AddString("bytes", "a");
    return key;
}

// Forty hotkeys, each with a modifier tester and an actuator archive.
BMessage SettingsFile() {
    BMessage settings;
    for (int32 i = 0; i < 40; i++) {
        BMessage tester;
        tester.AddString("class", "HasBitsFieldTester");
        tester.AddInt32("rbits", 0x2);
        BMessage actuator;
        actuator.AddString("class", "LaunchCommandActuator");
        actuator.AddString("largv", "/boot/home/config/bin/terminal");
        actuator.AddString("largv", "--title");
        actuator.AddString("largv", ("hotkey " + std::to_string(i)).c_str());
        BMessage entry;
        entry.AddInt32("key", 0x27 + i);
        entry.AddMessage("modtester", &tester);
        entry.AddMessage("act", &actuator);
        settings.AddMessage("entry", &entry);
    }
    return settings;
}

std::string Flattened(const BMessage& message) {
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return bytes;
}

void Flatten(benchmark::State& state, const BMessage& message) {
    std::string buffer(static_cast<size_t>(message.FlattenedSize()), '\0');
    for (auto _ : state) {
        ssize_t size = message.FlattenedSize();
        benchmark::DoNotOptimize(message.Flatten(buffer.data(), size));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(buffer.size()));
}

void Unflatten(benchmark::State& state, const BMessage& message) {
    std::string bytes = Flattened(message);
    for (auto _ : state) {
        BMessage back;
        benchmark::DoNotOptimize(back.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void Copy(benchmark::State& state, const BMessage& message) {
    for (auto _ : state) {
        BMessage copy(message);
        benchmark::DoNotOptimize(copy.what);
    }
}

void BM_KeyEventFlatten(benchmark::State& state) {
    Flatten(state, KeyDownEvent());
}
void BM_KeyEventUnflatten(benchmark::State& state) {
    Unflatten(state, KeyDownEvent());
}
void BM_KeyEventCopy(benchmark::State& state) {
    Copy(state, KeyDownEvent());
}

// What the hotkey map does with every key event.
void BM_KeyEventFind(benchmark::State& state) {
    BMessage key = KeyDownEvent();
    for (auto _ : state) {
        int32 code = 0, modifiers = 0;
        key.FindInt32("key", &code);
        key.FindInt32("modifiers", &modifiers);
        benchmark::DoNotOptimize(code + modifiers);
    }
}

void BM_SettingsFlatten(benchmark::State& state) {
    Flatten(state, SettingsFile());
}
void BM_SettingsUnflatten(benchmark::State& state) {
    Unflatten(state, SettingsFile());
}
void BM_SettingsCopy(benchmark::State& state) {
    Copy(state, SettingsFile());
}

// Reading every entry back, as loading the settings file does.
void BM_SettingsFindEntries(benchmark::State& state) {
    BMessage settings = SettingsFile();
    for (auto _ : state) {
        BMessage entry, actuator;
        for (int32 i = 0; settings.FindMessage("entry", i, &entry) == B_OK; i++)
            benchmark::DoNotOptimize(entry.FindMessage("act", &actuator));
    }
}

BENCHMARK(BM_KeyEventFlatten);
BENCHMARK(BM_KeyEventUnflatten);
BENCHMARK(BM_KeyEventCopy);
BENCHMARK(BM_KeyEventFind);
BENCHMARK(BM_SettingsFlatten);
BENCHMARK(BM_SettingsUnflatten);
BENCHMARK(BM_SettingsCopy);
BENCHMARK(BM_SettingsFindEntries);

} // namespace
