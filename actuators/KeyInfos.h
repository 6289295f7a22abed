// Key names: for every key code a name people can type and the UTF-8 text
// the key produces without modifiers, built once from the key map. The
// tables are process-wide and have no lock: InitKeyIndices writes them
// before any other thread reads them.
#pragma once

#include <SupportDefs.h>

struct key_map;

// (Re)builds both tables from the current key map.
void InitKeyIndices();

// The lowest key code whose name equals keyName, ignoring the case of ASCII
// letters; 0 when no key has that name (so key code 0 is never found).
uint8 FindKeyCode(const char* keyName);

// The key's text, at most 4 bytes; never NULL, empty when the key has none.
// Single ASCII letters are stored in upper case.
const char* GetKeyUTF8(uint8 keyIndex);

// The key's name, or NULL. Owned by the tables.
const char* GetKeyName(uint8 keyIndex);

// The number of entries of both tables: 256.
int GetNumKeyIndices();

namespace BPrivate {
// InitKeyIndices with the given key map and character buffer in place of the
// current one; either may be NULL, leaving every key without name or text.
void InitKeyIndicesFrom(const key_map* map, const char* keyBuffer);
} // namespace BPrivate
