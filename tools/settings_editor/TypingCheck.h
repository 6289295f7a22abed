// Characters a typing binding holds that no key of the keyboard layout
// types (see docs/typing.md): each binding with any is a warning, since on
// an X11 desktop they are typed all the same, and elsewhere they take the
// input method's Unicode entry or are left out.
#pragma once

#include <Message.h>

#include <string>

// The warning for a *InsertString command's archive, or empty when the
// layout the key map follows has a key for every character of it.
std::string TypingDoubt(const BMessage& command);
