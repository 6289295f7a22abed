#include "TypingFixture.h"

#include <BenchEvents.h>

#include <string>

BMessage KeyDown() {
    return BenchKeyDown(0x26, '\t');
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
