// The one place where command text becomes an actuator.
#include "CommandActuators.h"

#include <ParseCommandLine.h>

#include <cstring>

namespace {

using MakeActuator = CommandActuator* (*)(int32 argc, char** argv);

template <class Actuator> CommandActuator* Make(int32 argc, char** argv) {
    return new Actuator(argc, argv);
}

struct Keyword {
    const char* name;
    MakeActuator make;
};

// Compared in this order, exactly and with case.
constexpr Keyword kKeywords[] = {
    {"InsertString", Make<KeyStrokeSequenceCommandActuator>},
    {"MoveMouse", Make<MoveMouseByCommandActuator>},
    {"MoveMouseTo", Make<MoveMouseToCommandActuator>},
    {"MouseButton", Make<MouseButtonCommandActuator>},
    {"LaunchHandler", Make<MIMEHandlerCommandActuator>},
    {"Multi", Make<MultiCommandActuator>},
    {"MouseDown", Make<MouseDownCommandActuator>},
    {"MouseUp", Make<MouseUpCommandActuator>},
    {"SendMessage", Make<SendMessageCommandActuator>},
    {"Key", Make<KeyCommandActuator>},
    {"TapHold", Make<TapHoldCommandActuator>},
};

const Keyword* FindKeyword(const char* keyword) {
    for (const Keyword& candidate : kKeywords) {
        if (strcmp(keyword, candidate.name) == 0)
            return &candidate;
    }
    return nullptr;
}

} // namespace

CommandActuator* CreateCommandActuator(const char* text) {
    int32 argc = 0;
    char** argv = ParseArgvFromString(text, argc);
    // The text's own first byte decides, not its first word's: a quoted
    // asterisk starts a launch command.
    MakeActuator make = Make<LaunchCommandActuator>;
    if (text[0] == '*') {
        // Any other keyword, a misspelt or empty one included, beeps.
        make = Make<BeepCommandActuator>;
        const Keyword* keyword = FindKeyword(argc > 0 ? argv[0] + 1 : "");
        if (keyword != nullptr)
            make = keyword->make;
    }
    CommandActuator* actuator = make(argc, argv);
    FreeArgv(argv);
    return actuator;
}

int32 CountCommandKeywords() {
    return static_cast<int32>(sizeof(kKeywords) / sizeof(kKeywords[0]));
}

const char* CommandKeywordAt(int32 index) {
    return index >= 0 && index < CountCommandKeywords() ? kKeywords[index].name : nullptr;
}

bool IsCommandKeyword(const char* keyword) {
    return FindKeyword(keyword) != nullptr;
}
