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
};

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
        const char* keyword = argc > 0 ? argv[0] + 1 : "";
        for (const Keyword& candidate : kKeywords) {
            if (strcmp(keyword, candidate.name) == 0) {
                make = candidate.make;
                break;
            }
        }
    }
    CommandActuator* actuator = make(argc, argv);
    FreeArgv(argv);
    return actuator;
}
