// The command that types a string into whatever has the keyboard focus.
#pragma once

#include "CommandActuator.h"

#include <List.h>
#include <String.h>

#include <memory>

struct key_map;

// The words of a non-numeric escape token, split at "-": modifier keywords
// (each word matches the first keyword it begins with) add their bits to
// modifiers, and the first word that is no keyword but a key's name sets key
// and gives the key's text as codePoint. Words that name nothing are left
// out.
void ParseEscapeWords(const char* token, int32& modifiers, int32& key, int32& codePoint);

// Types its sequence, one keystroke per byte, as synthesized key-down and
// key-up pairs in place of the hotkey's key-down. Each escape of the command
// text leaves one placeholder byte in the sequence and an entry in four
// parallel lists that fixes the character, modifier word and key of that
// keystroke. Keys, modifier words and key states are found in the key map
// once, when the object is built, so that KeyEvent only copies messages.
class KeyStrokeSequenceCommandActuator : public CommandActuator {
public:
    // The words after the keyword, joined with single blanks, are the text
    // to type; $$token$$ escapes name keys, modifiers or code points.
    KeyStrokeSequenceCommandActuator(int32 argc, char** argv);
    explicit KeyStrokeSequenceCommandActuator(BMessage* archive);
    ~KeyStrokeSequenceCommandActuator() override;

    // "sequence", then per escape "ooffsets", "overrides", "omods" and
    // "okeys"; B_ERROR when a per-escape field could not be added.
    status_t Archive(BMessage* into, bool deep = true) const override;

    // On a key-down, appends a key-down and a key-up per byte, copies of
    // keyMsg with their own "modifiers", "key", "raw_char", "byte", "states"
    // and "bytes", and lets keyMsg pass; swallows every other event.
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    // Collapses the $$ escapes of fSeq, always searching from its start.
    void ParseEscapes();
    // Collapses every well-formed multi-byte UTF-8 character left in fSeq
    // into a blank with its code point, as a numeric escape would.
    void CollapseUTF8Characters();
    // Replaces length bytes at offset by one placeholder byte and records
    // the escape; offsets recorded after the collapsed bytes move with them.
    void AddEscape(int32 offset, int32 length, int32 codePoint, int32 modifiers, int32 key);
    // The index of the last escape recorded for that offset, or -1; from
    // fEscapeAt, which GenerateKeyCodes fills.
    int32 FindEscape(int32 offset) const;

    void GenerateKeyCodes();
    // Sets the bits of a key found in a table and of the table's modifier
    // keys, and takes the table's word.
    void MarkKey(const key_map* map, uint8* states, int32 key, int32& modifiers,
                 int32 tableModifiers) const;
    void SetStateBit(uint8* states, uint32 key, bool on = true) const;

    // One 16-byte key-state bitmap, key code and modifier word per byte.
    std::unique_ptr<uint8[]> fStates;
    std::unique_ptr<int32[]> fKeyCodes;
    std::unique_ptr<int32[]> fModCodes;
    // Per byte of fSeq, the last escape recorded at it, or -1.
    std::unique_ptr<int32[]> fEscapeAt;
    BString fSeq;
    // Per escape, in the order found; int32 values in place of pointers.
    BList fOverrides;
    BList fOverrideOffsets;
    BList fOverrideModifiers;
    BList fOverrideKeyCodes;
};
