// The event script: plain text, one action a line, that drives the input
// server in place of real devices. The syntax is described in
// docs/event-script.md. Parsing only reads the text; key names and texts are
// resolved against the key map when the action runs.
#pragma once

#include <Message.h>

#include <optional>
#include <string>
#include <string_view>

struct ScriptAction {
    enum class Kind {
        KeyDown,    // key
        KeyUp,      // key
        KeyTap,     // key
        KeyRepeat,  // key, count
        Type,       // text
        MoveTo,     // x, y
        MoveBy,     // x, y
        ButtonDown, // buttons
        ButtonUp,   // buttons
        Click,      // buttons
        RawEvent,   // event
        Sleep,      // milliseconds
    };

    Kind kind = Kind::Sleep;
    std::string key;  // a key name or a raw code "0x26", as written
    std::string text; // what to type
    int32 x = 0;
    int32 y = 0;
    int32 buttons = 0;
    int32 count = 0;
    int64 milliseconds = 0;
    BMessage event;
};

// Parses one line (without its newline). Answers true with *action set, or
// with *action empty for a blank line or a comment; answers false with
// *error saying what is wrong.
bool ParseScriptLine(std::string_view line, std::optional<ScriptAction>* action,
                     std::string* error);
