// Doubts about what a binding's command would launch, found while the
// bindings text is read: a program that is not there (yet) or cannot run, an
// empty command, a MIME type that no application opens; and characters a
// typing command holds that no key of the layout types (TypingCheck.h).
// Each is a warning, since the file or the application may appear before
// the key is pressed.
#pragma once

#include "BindingsText.h"

#include <Message.h>

#include <vector>

// Adds a warning at line and column for every doubtful launch in the
// command's archive, the commands of a multi command included.
void CheckLaunches(const BMessage& command, int line, size_t column,
                   std::vector<Diagnostic>* diagnostics);
