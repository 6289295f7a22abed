// Typing on the input server's thread: the key-down of a hotkey typing 100
// characters appends 200 events, against 200 plain copies of the event.
#include "TypingFixture.h"

#include <PairedRun.h>

#include <KeyInfos.h>

int main() {
    InitKeyIndices();
    std::unique_ptr<KeyStrokeSequenceCommandActuator> typing = HundredKeystrokes();
    KeyStrokeSequenceCommandActuator& actuator = *typing;
    const BMessage keyDown = KeyDown();
    BList events(2 * kKeystrokes);
    int32 appended = 0;
    PairResult result = RunPair(
        [&] {
            void* asyncData = nullptr;
            actuator.KeyEvent(&keyDown, &events, &asyncData, nullptr);
            appended += events.CountItems();
            DeleteEvents(events);
        },
        [&] {
            for (int32 i = 0; i < 2 * kKeystrokes; i++)
                events.AddItem(new BMessage(keyDown));
            appended += events.CountItems();
            DeleteEvents(events);
        },
        200);
    PrintPair("P9", "InsertString key-down of 100 characters vs 200 copies of the event", result,
              "ns", 1.3);
    return appended > 0 ? 0 : 1;
}
