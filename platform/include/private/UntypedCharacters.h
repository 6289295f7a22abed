// The character a key event types that its key does not: a typing command
// gives a character that no key of the layout types a keystroke of the key
// of its placeholder byte (the blank key for "é" on a US layout), or of no
// key, with the character as its "bytes". Such a character must reach the
// desktop some other way, or not at all, never as that key.
#pragma once

#include <InterfaceDefs.h>
#include <Message.h>

namespace BPrivate {

// The code point of the event's "bytes" when they are one character and
// either the event names no key (none of the map, or above it) or the
// character is beyond ASCII and the key does not give it with the event's
// "modifiers"; -1 for any other event, which its key types.
int32 UntypedCharacter(const key_map& map, const char* chars, const BMessage& event);
// The same with the event's "key" found already (null when it has none).
int32 UntypedCharacter(const key_map& map, const char* chars, const BMessage& event,
                       const int32* key);

} // namespace BPrivate
