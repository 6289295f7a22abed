#include "TypingCheck.h"

#include <AppDefs.h>
#include <KeyStrokeSequenceCommandActuator.h>
#include <KeyboardLayout.h>
#include <List.h>
#include <UTF8Characters.h>
#include <UntypedCharacters.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace {

// The input server gives one event's filters 3 seconds under --grab (its
// watchdog, docs/desktop-setup.md); making the events of this many
// characters can take that long on a busy machine (1.4 s of processor time
// on the benchmarks' machine, and three more seconds waiting for it with 30
// others at work).
constexpr size_t kLongestTypedText = 1000000;

} // namespace

std::string TypingDoubt(const BMessage& command) {
    const char* sequence = "";
    command.FindString("sequence", &sequence);
    const size_t length = std::strlen(sequence);
    if (length > kLongestTypedText)
        return "it types " + std::to_string(length) +
               " characters from one key, more than the input server's filters may take "
               "for one key under --grab without it ending the server (" +
               std::to_string(kLongestTypedText) +
               " at most): split the text over several "
               "bindings";
    key_map* map = nullptr;
    char* chars = nullptr;
    get_key_map(&map, &chars);
    std::unique_ptr<key_map, decltype(&std::free)> ownedMap(map, &std::free);
    std::unique_ptr<char, decltype(&std::free)> ownedChars(chars, &std::free);
    if (map == nullptr || chars == nullptr)
        return std::string();

    // The keystrokes it would type, as the add-on makes them.
    BMessage archive(command);
    KeyStrokeSequenceCommandActuator typing(&archive);
    BMessage keyDown(B_KEY_DOWN);
    BList events;
    void* asyncData = nullptr;
    BMessage lastMouse;
    typing.KeyEvent(&keyDown, &events, &asyncData, &lastMouse);
    std::set<int32> seen;
    std::string listed;
    for (int32 i = 0; i < events.CountItems(); i++) {
        std::unique_ptr<BMessage> event(static_cast<BMessage*>(events.ItemAt(i)));
        const int32 codePoint =
            event->what == B_KEY_DOWN ? BPrivate::UntypedCharacter(*map, chars, *event) : -1;
        if (codePoint < 0 || !seen.insert(codePoint).second)
            continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(codePoint));
        listed += std::string(listed.empty() ? "" : ", ") + "\"" +
                  BPrivate::EncodeUTF8Character(codePoint) + "\" (" + code + ")";
    }
    if (listed.empty())
        return std::string();
    return "no key of the keyboard layout " + CurrentKeyboardLayout().Describe() + " types " +
           listed +
           ": an X11 desktop gets them all the same, elsewhere they take the input method's "
           "Unicode entry (input_server --unicode-entry) or are left out (docs/typing.md)";
}
