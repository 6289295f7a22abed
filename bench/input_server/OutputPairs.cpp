// Long outputs through the running input_server and add-on, in the
// server's CPU time: a hotkey typing 20,000, 40,000 and 80,000 characters
// against one typing half as many. Work that grows with the square of the
// output doubles its cost four times at each step.
#include <PairedRun.h>

#include <ServerProcess.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <InterfaceDefs.h>

#include <ctime>
#include <stdexcept>
#include <string>

namespace {

// The keys of the four typing hotkeys (Tab, Q, W, E), under control.
constexpr int32 kTypingKeys[] = {0x26, 0x27, 0x28, 0x29};
constexpr const char* kTypingKeyNames[] = {"Tab", "q", "w", "e"};
constexpr int32 kLoadedKey = 0x02; // F1
constexpr int32 kFewestCharacters = 10000;
// The value of "bytes" in the events that type the last letter.
constexpr char kLastLetter[] = "[\"Z\"]";

// A hotkey on key, under control, that types text.
void AddTypingHotkey(BMessage& settings, int32 key, std::string text) {
    char keyword[] = "*InsertString";
    char* argv[] = {keyword, text.data(), nullptr};
    BMessage act, tester, entry;
    KeyStrokeSequenceCommandActuator(2, argv).Archive(&act, true);
    HasBitsFieldTester(B_CONTROL_KEY, 0).Archive(&tester, true);
    entry.AddInt32("key", key);
    entry.AddMessage("act", &act);
    entry.AddMessage("modtester", &tester);
    settings.AddMessage("spec", &entry);
}

// Typing hotkey i types 10,000 × 2^i letters, the last of them "Z"; F1
// types "Y", a short answer that tells that the table is loaded.
BMessage TypingSettings() {
    BMessage settings;
    for (size_t i = 0; i < std::size(kTypingKeys); i++)
        AddTypingHotkey(settings, kTypingKeys[i],
                        std::string(size_t(kFewestCharacters << i) - 1, 'a') + "Z");
    AddTypingHotkey(settings, kLoadedKey, "Y");
    return settings;
}

// The CPU time pid has used, in nanoseconds.
double CpuTime(pid_t pid) {
    clockid_t clock;
    timespec used{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &used) != 0)
        throw std::runtime_error("cannot read the server's CPU time");
    return double(used.tv_sec) * 1e9 + double(used.tv_nsec);
}

// The server's CPU time for a hotkey's text, up to the "Z" that ends it
// (typed down, then up).
double TypeWithHotkey(ServerProcess& server, size_t index) {
    const double before = CpuTime(server.Pid());
    server.Send("down LeftControl");
    server.Send(std::string("tap ") + kTypingKeyNames[index]);
    server.Send("up LeftControl");
    if (!server.AwaitOutput(kLastLetter) || !server.AwaitOutput(kLastLetter))
        throw std::runtime_error("the output did not end with its Z");
    return CpuTime(server.Pid()) - before;
}

} // namespace

int main() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    ServerProcess server(INPUT_SERVER, VELNOR_CATCHER, TypingSettings());
    if (!server.SendUntil("down LeftControl\ntap F1\nup LeftControl", "[\"Y\"]"))
        throw std::runtime_error("the typing hotkey never ran");

    for (size_t i = 1; i < std::size(kTypingKeys); i++) {
        PairResult typing = RunMeasuredPair([&] { return TypeWithHotkey(server, i); },
                                            [&] { return TypeWithHotkey(server, i - 1); }, 5);
        const std::string what = "a hotkey typing " +
                                 std::to_string((kFewestCharacters << i) / 1000) +
                                 ",000 characters vs half as many, input_server CPU time";
        PrintPair("L1", what.c_str(), typing, "ns", 2.2);
    }
    return 0;
}
