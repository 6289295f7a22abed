#include "BindingsText.h"

#include "ConditionText.h"
#include "LaunchCheck.h"

#include <CommandActuators.h>
#include <CommandText.h>
#include <KeyInfos.h>
#include <MessageJson.h>
#include <ParseCommandLine.h>
#include <PrintableText.h>
#include <UTF8Characters.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace {

constexpr std::string_view kKeptPrefix = "#json ";
// For the rare entry that JSON cannot carry exactly (field names that are
// not UTF-8): its flattened bytes, in hex.
constexpr std::string_view kFlattenedPrefix = "#flattened ";
constexpr char kKeptComment[] = "# kept as it is: the text form cannot show this binding exactly\n";
// Fewer edits than this make a misspelt keyword worth naming.
constexpr size_t kSuggestDistance = 3;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && IsBlank(text[at]))
        at++;
    return at;
}

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first byte of text that is no part of a well-formed UTF-8 character,
// or null.
const char* FirstStrayByte(const char* text) {
    while (*text != '\0') {
        int32 length = 1;
        if (static_cast<unsigned char>(*text) >= 0x80 &&
            BPrivate::DecodeUTF8Character(text, &length) < 0)
            return text;
        text += length;
    }
    return nullptr;
}

// A keyword command whose keyword the factory does not know beeps; that is
// rarely what was meant. The words of a multi command are commands too.
void CheckKeywords(const std::string& text, int line, size_t column,
                   std::vector<Diagnostic>* diagnostics) {
    if (text.empty() || text[0] != '*')
        return;
    int32 argc = 0;
    char** argv = ParseArgvFromString(text.c_str(), argc);
    const std::string keyword = argc > 0 ? argv[0] + 1 : "";
    if (keyword == "Multi") {
        for (int32 i = 1; i < argc; i++)
            CheckKeywords(argv[i], line, column, diagnostics);
    } else if (keyword == "Key" || keyword == "TapHold") {
        // A key name the tables lack gives key 0, which presses nothing.
        const int32 keyWord = keyword == "Key" ? 1 : 2;
        if (keyword == "TapHold" && argc > 1)
            CheckKeywords(argv[1], line, column, diagnostics);
        char* words[] = {argv[0], argc > keyWord ? argv[keyWord] : nullptr, nullptr};
        if (KeyCommandActuator(argc > keyWord ? 2 : 1, words).GetKey() == 0)
            diagnostics->push_back(Diagnostic{
                line, column, true,
                (argc > keyWord
                     ? "\"" + BPrivate::PrintableStart(argv[keyWord], 64, '"') + "\" is no key name"
                     : std::string("no key is named")) +
                    ", so \"*" + keyword +
                    "\" holds no key (docs/key-names.md lists the names; quote a name with a "
                    "blank, such as \"Caps Lock\")"});
    } else if (keyword == "InsertString") {
        // A byte that starts no UTF-8 character is typed as a key event with
        // no key and that byte as its text, which no application reads well.
        for (int32 i = 1; i < argc; i++) {
            const char* stray = FirstStrayByte(argv[i]);
            if (stray == nullptr)
                continue;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(*stray));
            diagnostics->push_back(Diagnostic{
                line, column, true,
                std::string("the text to type is not UTF-8 (a byte ") + hex +
                    " starts no character), so that byte types as a key event with no key"});
            break;
        }
    } else if (keyword != "Beep" && !IsCommandKeyword(keyword.c_str())) {
        std::string message = "\"*" + keyword + "\" is no command keyword, so this command beeps";
        std::string nearest;
        size_t distance = kSuggestDistance;
        for (int32 i = 0; i <= CountCommandKeywords(); i++) {
            const char* candidate = i < CountCommandKeywords() ? CommandKeywordAt(i) : "Beep";
            const size_t d = EditDistance(keyword, candidate);
            if (d < distance) {
                distance = d;
                nearest = candidate;
            }
        }
        message += nearest.empty() ? " (write \"*Beep\" for a beep)"
                                   : " (did you mean \"*" + nearest +
                                         "\"? keywords are "
                                         "compared with case)";
        diagnostics->push_back(Diagnostic{line, column, true, message});
    }
    FreeArgv(argv);
}

// A key: a name of the tables, in double quotes when it holds a blank, or a
// code as 0x followed by hex digits.
bool ParseKey(std::string_view text, size_t* at, int32* key, TextError* error) {
    const size_t start = *at;
    std::string name;
    bool quoted = false;
    if (text[start] == '"') {
        quoted = true;
        size_t i = start + 1;
        for (; i < text.size() && text[i] != '"'; i++) {
            if (text[i] == '\\' && i + 1 < text.size())
                i++;
            name += text[i];
        }
        if (i >= text.size()) {
            *error = TextError{start, "the key name's quote is not closed"};
            return false;
        }
        *at = i + 1;
    } else {
        size_t i = start;
        while (i < text.size() && !IsBlank(text[i]))
            i++;
        name = std::string(text.substr(start, i - start));
        *at = i;
    }
    if (!quoted && name.size() > 2 && strncasecmp(name.c_str(), "0x", 2) == 0) {
        char* end = nullptr;
        const unsigned long code = std::strtoul(name.c_str() + 2, &end, 16);
        if (*end != '\0' || name.size() > 10 || name[2] == '-' || name[2] == '+') {
            *error = TextError{start, "\"" + BPrivate::PrintableStart(name, 64, '"') +
                                          "\" is no key code (0x and up to 8 hex "
                                          "digits, such as 0x26)"};
            return false;
        }
        *key = static_cast<int32>(static_cast<uint32>(code));
        return true;
    }
    const uint8 code = name.empty() ? 0 : FindKeyCode(name.c_str());
    if (code == 0) {
        *error = TextError{start, "unknown key name \"" + BPrivate::PrintableStart(name, 64, '"') +
                                      "\" (docs/key-names.md lists the names; quote a name "
                                      "with a blank, such as \"Kpd Entr\")"};
        return false;
    }
    *key = code;
    return true;
}

bool ParseBindingLine(std::string_view text, int line, BMessage* entry,
                      std::vector<Diagnostic>* diagnostics) {
    // The stored words end at a NUL: what follows it would be lost unseen.
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        diagnostics->push_back(
            Diagnostic{line, nul + 1, false, "a NUL byte (\\0) cannot be part of a binding"});
        return false;
    }
    TextError error;
    size_t at = SkipBlanks(text, 0);
    // One step, or a chain of them joined by ";".
    std::vector<ChainStep> steps;
    while (true) {
        int32 key = 0;
        if (!ParseKey(text, &at, &key, &error)) {
            diagnostics->push_back(Diagnostic{line, error.offset + 1, false, error.message});
            return false;
        }
        if (at < text.size() && !IsBlank(text[at])) {
            diagnostics->push_back(Diagnostic{
                line, at + 1, false, "expected a blank after the key, then the condition"});
            return false;
        }
        std::unique_ptr<BitFieldTester> tester = ParseCondition(text, &at, &error);
        if (tester == nullptr) {
            diagnostics->push_back(Diagnostic{line, error.offset + 1, false, error.message});
            return false;
        }
        const bool more = at < text.size() && text[at] == ';';
        if (!more && (at >= text.size() || text[at] != '=')) {
            diagnostics->push_back(Diagnostic{
                line, at + 1, false,
                "expected \"=\" and the command after the condition (such as \"= *Beep\")"});
            return false;
        }
        BMessage testerArchive;
        if (tester->Archive(&testerArchive, true) != B_OK) {
            diagnostics->push_back(
                Diagnostic{line, at + 1, false, "the condition cannot be stored"});
            return false;
        }
        steps.push_back(ChainStep{key, testerArchive});
        if (!more)
            break;
        at = SkipBlanks(text, at + 1);
        if (at >= text.size()) {
            diagnostics->push_back(
                Diagnostic{line, at + 1, false, "expected the next key of the chain after \";\""});
            return false;
        }
    }
    const size_t commandStart = SkipBlanks(text, at + 1);
    std::string command(text.substr(commandStart));
    // Blanks that end the line are invisible, so never part of a word; list
    // writes a tab that ends a word as \t.
    while (!command.empty() && (IsBlank(command.back()) || command.back() == '\r'))
        command.pop_back();
    CheckKeywords(command, line, commandStart + 1, diagnostics);
    const BMessage commandArchive = CommandArchiveOf(command);
    CheckLaunches(commandArchive, line, commandStart + 1, diagnostics);
    *entry = steps.size() == 1 ? HotkeyEntryOf(steps[0].key, steps[0].tester, commandArchive)
                               : ChainEntryOf(steps, commandArchive);
    return true;
}

std::string Hex(const BMessage& entry) {
    const ssize_t size = entry.FlattenedSize();
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size <= 0 || entry.Flatten(bytes.data(), size) != B_OK)
        return std::string();
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xf];
    }
    return hex;
}

bool Unhex(std::string_view hex, BMessage* entry) {
    while (!hex.empty() && (IsBlank(hex.back()) || hex.back() == '\r'))
        hex.remove_suffix(1);
    if (hex.size() % 2 != 0)
        return false;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int high = digit(hex[i]);
        const int low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes += static_cast<char>(high << 4 | low);
    }
    return entry->Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())) == B_OK;
}

// The binding line of an entry, or false when the entry is not exactly
// what that line makes.
// "KEY CONDITION" of a step's key and tester archive.
bool StepText(int32 key, const BMessage& tester, std::string* text) {
    std::string condition;
    if (!ConditionTextOf(tester, &condition))
        return false;
    *text = KeyText(key) + " " + condition;
    return true;
}

bool BindingLineOf(const BMessage& entry, std::string* line) {
    int32 key = 0;
    BMessage command;
    BMessage tester;
    std::string trigger;
    std::string commandText;
    if (entry.FindMessage("act", &command) != B_OK || !CommandTextOf(command, &commandText))
        return false;
    if (entry.HasData("chain", B_MESSAGE_TYPE)) {
        BMessage step;
        for (int32 i = 0; entry.FindMessage("chain", i, &step) == B_OK; i++) {
            std::string stepText;
            if (step.FindInt32("key", &key) != B_OK ||
                step.FindMessage("modtester", &tester) != B_OK || !StepText(key, tester, &stepText))
                return false;
            trigger += (trigger.empty() ? "" : " ; ") + stepText;
        }
    } else if (entry.FindInt32("key", &key) != B_OK ||
               entry.FindMessage("modtester", &tester) != B_OK ||
               !StepText(key, tester, &trigger)) {
        return false;
    }
    *line = trigger + " = " + commandText;
    std::vector<Diagnostic> ignored;
    BMessage again;
    return ParseBindingLine(*line, 1, &again, &ignored) && again == entry;
}

} // namespace

std::vector<BMessage> ParseBindings(std::string_view text, std::vector<Diagnostic>* diagnostics) {
    std::vector<BMessage> entries;
    int line = 0;
    for (size_t start = 0; start < text.size() || line == 0;) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view lineText = text.substr(start, end - start);
        start = end + 1;
        line++;
        const size_t first = SkipBlanks(lineText, 0);
        if (first >= lineText.size() || lineText[first] == '\r')
            continue;
        if (lineText.substr(first, kKeptPrefix.size()) == kKeptPrefix) {
            const size_t json = first + kKeptPrefix.size();
            BMessage entry;
            std::string error;
            size_t errorAt = 0;
            if (BPrivate::MessageFromJson(lineText.substr(json), &entry, &error, &errorAt) != B_OK)
                diagnostics->push_back(Diagnostic{line, json + errorAt + 1, false,
                                                  "the kept binding is no message: " + error});
            else
                entries.push_back(entry);
            continue;
        }
        if (lineText.substr(first, kFlattenedPrefix.size()) == kFlattenedPrefix) {
            BMessage entry;
            if (!Unhex(lineText.substr(first + kFlattenedPrefix.size()), &entry))
                diagnostics->push_back(Diagnostic{line, first + kFlattenedPrefix.size() + 1, false,
                                                  "the kept binding is no flattened message"});
            else
                entries.push_back(entry);
            continue;
        }
        if (lineText[first] == '#')
            continue;
        BMessage entry;
        if (ParseBindingLine(lineText, line, &entry, diagnostics))
            entries.push_back(entry);
    }
    return entries;
}

BMessage HotkeyEntryOf(int32 key, const BMessage& tester, const BMessage& command) {
    BMessage entry;
    entry.AddInt32("key", key);
    entry.AddMessage("act", &command);
    entry.AddMessage("modtester", &tester);
    return entry;
}

BMessage ChainEntryOf(const std::vector<ChainStep>& steps, const BMessage& command) {
    BMessage entry;
    for (const ChainStep& step : steps) {
        BMessage message;
        message.AddInt32("key", step.key);
        message.AddMessage("modtester", &step.tester);
        entry.AddMessage("chain", &message);
    }
    entry.AddMessage("act", &command);
    return entry;
}

std::vector<BMessage> HotkeyEntriesOf(const BMessage& settings) {
    std::vector<BMessage> entries;
    BMessage entry;
    for (int32 i = 0; settings.FindMessage("spec", i, &entry) == B_OK; i++)
        entries.push_back(entry);
    return entries;
}

std::string BindingLine(const BMessage& entry) {
    std::string line;
    if (BindingLineOf(entry, &line))
        return line;
    const std::string json = BPrivate::MessageToJson(entry);
    BMessage again;
    if (BPrivate::MessageFromJson(json, &again) == B_OK && again == entry)
        return std::string(kKeptPrefix) + json;
    return std::string(kFlattenedPrefix) + Hex(entry);
}

std::string BindingsTextOf(const BMessage& settings) {
    std::string text;
    for (const BMessage& entry : HotkeyEntriesOf(settings)) {
        const std::string line = BindingLine(entry);
        const bool kept = line[0] == '#';
        text += (kept ? kKeptComment : "") + line + "\n";
    }
    return text;
}

std::string KeyText(int32 key) {
    const char* name = key > 0 && key < GetNumKeyIndices() ? GetKeyName(uint8(key)) : nullptr;
    if (name == nullptr || FindKeyCode(name) != key) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(key));
        return code;
    }
    const std::string text = name;
    if (text.find_first_of(" \t\"\\#=") == std::string::npos && strncasecmp(name, "0x", 2) != 0)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}
