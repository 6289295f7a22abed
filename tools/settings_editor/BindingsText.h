// The bindings text form: one binding a line, "KEY CONDITION = COMMAND",
// comments after "#", and bindings the form cannot show kept as "#json"
// lines. docs/bindings.md describes it. Reads into settings entries, and
// writes settings entries back as text.
#pragma once

#include <Message.h>

#include <string>
#include <string_view>
#include <vector>

// What is wrong, or doubtful, at a place of a bindings text. Lines and
// columns count from 1; columns in bytes.
struct Diagnostic {
    int line = 0;
    size_t column = 0;
    bool warning = false;
    std::string message;
};

// Reads every line of a bindings text. Each binding line, and each "#json"
// line, gives one "spec" entry, in text order; lines with errors give none
// and add a diagnostic, as do doubtful lines (a command keyword that would
// beep), which still give their entry. The key name tables must be built.
std::vector<BMessage> ParseBindings(std::string_view text, std::vector<Diagnostic>* diagnostics);

// The text of a settings message's "spec" entries, one binding a line, in
// their order. An entry that the text form cannot give back exactly, byte
// for byte, is written as a comment and a "#json" line holding the entry
// (or, when JSON cannot hold it exactly either, a "#flattened" line of its
// bytes in hex), which ParseBindings gives back unchanged.
std::string BindingsTextOf(const BMessage& settings);

// One "spec" entry, its fields in the order the text form writes them.
BMessage HotkeyEntryOf(int32 key, const BMessage& tester, const BMessage& command);
// The entry of a chain of keys ("KEY CONDITION ; KEY CONDITION = COMMAND"):
// "chain", one message per step with its "key" and "modtester", then "act".
// It has no "key" of its own, so readers that know no chains skip it.
struct ChainStep {
    int32 key;
    BMessage tester;
};
BMessage ChainEntryOf(const std::vector<ChainStep>& steps, const BMessage& command);
// The one line that BindingsTextOf writes for an entry: its binding line,
// or the "#json" (or "#flattened") line that keeps it.
std::string BindingLine(const BMessage& entry);
// The "spec" entries of a settings message, in order.
std::vector<BMessage> HotkeyEntriesOf(const BMessage& settings);

// A key written as the text form writes it: by name where the tables have
// one for exactly that code, else by code.
std::string KeyText(int32 key);
