// Reading freedesktop desktop entries (.desktop files): the [Desktop Entry]
// group, and its Exec line split into an argument vector by the
// desktop-entry rules, never by a shell.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace BPrivate {

// A key-file line or value without the blanks (space, tab, CR) at its ends;
// mimeapps.list shares the desktop-entry line format.
std::string TrimBlanks(const std::string& text);

struct DesktopEntry {
    std::string type;
    std::string exec;
    bool hidden = false;
};

// The unlocalised keys of the [Desktop Entry] group, with the string escapes
// (\s \n \t \r \\) resolved. Nothing when the text has no such group.
std::optional<DesktopEntry> ParseDesktopEntry(const std::string& text);

// Splits an Exec value into words: blanks separate words outside double
// quotes; inside them a backslash escapes ", `, $ and \. Nothing for an
// unterminated quote or an empty line.
std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec);

// Replaces the field codes of split Exec words: %f %F %u %U become the
// document (a word that is only the code becomes the document as one word,
// or disappears without one), %% becomes %, every other code is dropped.
std::vector<std::string> ExpandFieldCodes(const std::vector<std::string>& words,
                                          const char* document);

} // namespace BPrivate
