#include "TypingFixture.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>

#include <string>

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

std::unique_ptr<KeyStrokeSequenceCommandActuator> HundredKeystrokes() {
    std::string text = "$$shift-h$$ello, World! $$tab$$ $$0x20AC$$ 5 ";
    const std::string words = "the quick brown fox jumps over the lazy dog ";
    for (size_t i = 0; i < kKeystrokes - 20; i++)
        text += words[i % words.size()];
    char keyword[] = "*InsertString";
    char* argv[] = {keyword, text.data(), nullptr};
    return std::make_unique<KeyStrokeSequenceCommandActuator>(2, argv);
}

void DeleteEvents(BList& events) {
    for (int32 i = 0; i < events.CountItems(); i++)
        delete static_cast<BMessage*>(events.ItemAt(i));
    events.MakeEmpty();
}
