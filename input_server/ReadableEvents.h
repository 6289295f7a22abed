// The input server's event stream in a form for people: one short line per
// event and notice, keys by name and code, modifiers and buttons by name,
// the text a key types, the pointer's place. Programs read the JSON form;
// this one may change as people find it easier to read.
#pragma once

#include "KeyboardState.h"

#include <Message.h>

#include <string>

class ReadableEvents {
public:
    // "key down  Tab (0x26)  left-control  text "\t"", "mouse down  (10, 20)
    // primary  clicks 1", "modifiers  left-shift  (were none)"; an event of
    // another kind is "event" with its code and fields.
    std::string EventLine(const BMessage& event) const;
    // "beep", "alert  title "..."  text "..."  buttons "Okay"", ...
    std::string NoticeLine(const BMessage& notice) const;

    // The modifier word by name, "left-control+left-shift", "none" for 0.
    static std::string ModifierNames(uint32 modifiers);
    // Text in double quotes, its control bytes, quotes and backslashes
    // escaped (PrintableText), so that a line never carries a control byte
    // to the terminal.
    static std::string Quoted(std::string_view text);

private:
    std::string KeyLine(const BMessage& event) const;
    static std::string PointerLine(const BMessage& event);
    static std::string FieldsText(const BMessage& message);

    // Knows the keys' names; its own state is never changed.
    KeyboardState fKeyboard;
};
