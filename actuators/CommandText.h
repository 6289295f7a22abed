// Command text back from a command's archive: the inverse of
// CreateCommandActuator, for every command class. It lives beside the
// factory so that a keyword is added, read and written in one folder, and
// so that whatever shows a command, not only the settings editor, shows it
// in the same words.
#pragma once

#include <Message.h>

#include <string>

// Sets *text to command text from which CreateCommandActuator makes a
// command whose deep archive equals this one, and answers true; false when
// no command text does (an archive with fields that no command text gives,
// or words that command text cannot carry, such as control bytes, or a
// text longer than 16 KiB, as deeply nested multi commands give). The key
// name tables must be built.
bool CommandTextOf(const BMessage& archive, std::string* text);

// The archive of the command that text makes, archived deeply.
BMessage CommandArchiveOf(const std::string& text);

// One word written so that the command language's splitting gives it back
// whole; false for words it cannot give (empty ones, and those with bytes
// that separate words or turn into blanks).
bool EscapeWord(const std::string& word, std::string* escaped);
