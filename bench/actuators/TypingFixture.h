// What the typing benchmarks share: the key-down that triggers a hotkey, a
// typing command of 100 keystrokes and emptying a list of events.
#pragma once

#include <CommandActuators.h>

#include <List.h>
#include <Message.h>

#include <memory>

constexpr int32 kKeystrokes = 100;

// A key-down as the input server makes it.
BMessage KeyDown();

// Letters, shifted characters, a named key and a code point, then plain
// text up to 100 keystrokes. Needs InitKeyIndices first.
std::unique_ptr<KeyStrokeSequenceCommandActuator> HundredKeystrokes();

void DeleteEvents(BList& events);
