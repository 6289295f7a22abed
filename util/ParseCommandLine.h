// Splitting command text into words, the argument vectors that hold them,
// escaping a word so that it survives the splitting unchanged, and
// launching what the words name.
//
// The command language: words are separated by spaces and by the control
// bytes other than tab and newline; double quotes group (and may start and
// end inside a word); a backslash escapes the byte after it, with \n and \t
// giving a newline and a tab. Single quotes are ordinary characters, and
// bytes 0x80 to 0xFF belong to words, so UTF-8 text passes through intact.
#pragma once

#include <String.h>
#include <SupportDefs.h>

// An argument vector is an array of argc + 1 entries: argc words, each a
// NUL-terminated heap block of its own, then a NULL entry. Vectors are made
// only by ParseArgvFromString and CloneArgv, and released only by FreeArgv.

// The words of text as a new vector owned by the caller, never NULL; argc
// is set to their number (0 for a text without words).
char** ParseArgvFromString(const char* text, int32& argc);

// Frees every word up to the first NULL entry, then the array. NULL is
// accepted and does nothing.
void FreeArgv(char** argv);

// A new vector with copies of the words up to argv's NULL entry. argv must
// not be NULL.
char** CloneArgv(char** argv);

// The first word of text, exactly as ParseArgvFromString would give it, or
// the empty string when text has no word.
BString ParseArgvZeroFromString(const char* text);

// Puts a backslash before every c in text. Returns false, leaving text
// alone, when c does not occur.
bool EscapeChars(BString& text, char c);

// Escapes backslashes first, then double quotes, spaces and tabs, so that
// splitting the result gives the text back as one word (a tab comes back as
// a space). Returns whether anything was escaped.
bool DoStandardEscapes(BString& text);

// Where a launch's first word leads: the word itself when it names
// something (links followed, a relative path from the current folder,
// platform paths such as /boot/home mapped), else as a shell finds it:
// "~" and "~/..." from the home folder (as /boot/home...), and a word
// without a slash as the first program of that name in the folders of
// $PATH. The empty string when it leads nowhere.
BString FindLaunchTarget(const char* word);

// Acts on where the first word of argv (argc >= 1 words) leads, as
// FindLaunchTarget finds it: a folder is shown by starting the platform's
// file manager with the path as its one argument, without waiting for it; a
// program is started with the words after the first as its arguments, and
// a document opened with its preferred application, through the roster.
// Never through a shell. B_ERROR when the first word leads nowhere or no
// entry can be made for it; B_OK once the start is asked for, whatever
// becomes of it. Runs on the caller's thread; argv is left as it is.
status_t LaunchCommand(char** argv, int32 argc);
