// What makes a typing binding doubtful, as a warning: a text too long to
// be typed within the input server's watchdog, or characters that no key
// of the keyboard layout types (see docs/typing.md), since on an X11
// desktop they are typed all the same, and elsewhere they take the input
// method's Unicode entry or are left out.
#pragma once

#include <Message.h>

#include <string>

// The warning for a *InsertString command's archive, or empty when it is
// short enough and the layout the key map follows has a key for every
// character of it.
std::string TypingDoubt(const BMessage& command);
