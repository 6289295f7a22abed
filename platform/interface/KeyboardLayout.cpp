// Finding the desktop's keyboard layout: the first place that names one wins,
// with the variant and options found beside it.
#include <KeyboardLayout.h>
#include <XkbModule.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr char kDebianKeyboardFile[] = "/etc/default/keyboard";
constexpr char kXorgKeyboardFile[] = "/etc/X11/xorg.conf.d/00-keyboard.conf";
constexpr size_t kX11NameSize = 256;
// A keyboard settings file is a few lines; a larger one is not read on.
constexpr size_t kMaxSettingsLines = 1000;

std::string FirstOf(const std::string& list) {
    return list.substr(0, list.find(','));
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Through stdio: a C++ stream would set up the C++ locale, the dearest part
// of finding the layout for a program that starts only to send one command.
std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    FILE* file = fopen(path.c_str(), "re");
    if (file == nullptr)
        return lines;
    char* line = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while (lines.size() < kMaxSettingsLines && (length = getline(&line, &capacity, file)) >= 0) {
        if (length > 0 && line[length - 1] == '\n')
            length--;
        lines.emplace_back(line, size_t(length));
    }
    free(line);
    fclose(file);
    return lines;
}

// The value of NAME=VALUE lines, the shell form of /etc/default/keyboard:
// VALUE bare or in single or double quotes, # starting a comment.
std::string ShellValue(const std::vector<std::string>& lines, std::string_view name) {
    std::string found;
    for (const std::string& line : lines) {
        size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line.compare(at, name.size(), name) != 0 ||
            line.size() <= at + name.size() || line[at + name.size()] != '=')
            continue;
        std::string value;
        char quote = 0;
        for (size_t i = at + name.size() + 1; i < line.size(); i++) {
            const char c = line[i];
            if (quote != 0 && c == quote)
                quote = 0;
            else if (quote == 0 && (c == '"' || c == '\''))
                quote = c;
            else if (quote == 0 && (c == '#' || c == ' ' || c == '\t'))
                break;
            else
                value += c;
        }
        found = value; // a later line wins, as in the shell
    }
    return found;
}

// The words of a line of an xorg.conf file: bare or in double quotes, up
// to a # outside quotes.
std::vector<std::string> XorgWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == '#') {
            break;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

// Option "XkbLayout" "de" and its kin, in any InputClass section.
std::string XorgOption(const std::vector<std::string>& lines, std::string_view name) {
    for (const std::string& line : lines) {
        const std::vector<std::string> words = XorgWords(line);
        if (words.size() >= 3 && SameWord(words[0], "Option") && SameWord(words[1], name))
            return words[2];
    }
    return "";
}

std::optional<KeyboardLayoutNames> FromEnvironment() {
    const std::string layout = FirstOf(Environment("XKB_DEFAULT_LAYOUT"));
    if (layout.empty())
        return std::nullopt;
    return KeyboardLayoutNames{layout, FirstOf(Environment("XKB_DEFAULT_VARIANT")),
                               Environment("XKB_DEFAULT_OPTIONS"), "XKB_DEFAULT_LAYOUT"};
}

// The server's own keymap, read when the key map is built: whatever its
// names say, it is the one its clients type with.
std::optional<KeyboardLayoutNames> FromX11() {
    if (Environment("DISPLAY").empty())
        return std::nullopt;
    const XkbModule* module = LoadXkbModule();
    if (module == nullptr)
        return std::nullopt;
    char layout[kX11NameSize];
    char variant[kX11NameSize];
    char options[kX11NameSize];
    if (!module->x11RulesNames(layout, variant, options, kX11NameSize))
        return std::nullopt;
    KeyboardLayoutNames names{layout, variant, options, "the X server"};
    names.serverKeymap = true;
    return names;
}

std::optional<KeyboardLayoutNames> FromDebianFile(const std::string& path) {
    const std::vector<std::string> lines = ReadLines(path);
    const std::string layout = FirstOf(ShellValue(lines, "XKBLAYOUT"));
    if (layout.empty())
        return std::nullopt;
    return KeyboardLayoutNames{layout, FirstOf(ShellValue(lines, "XKBVARIANT")),
                               ShellValue(lines, "XKBOPTIONS"), path};
}

std::optional<KeyboardLayoutNames> FromXorgFile(const std::string& path) {
    const std::vector<std::string> lines = ReadLines(path);
    const std::string layout = FirstOf(XorgOption(lines, "XkbLayout"));
    if (layout.empty())
        return std::nullopt;
    return KeyboardLayoutNames{layout, FirstOf(XorgOption(lines, "XkbVariant")),
                               XorgOption(lines, "XkbOptions"), path};
}

bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '(' ||
           c == ')';
}

} // namespace

std::string KeyboardLayoutNames::Describe() const {
    if (serverKeymap)
        return "of the X server";
    std::string text = layout;
    if (!variant.empty())
        text += ":" + variant;
    if (!options.empty())
        text += " " + options;
    return text;
}

bool ParseLayoutArgument(std::string_view text, KeyboardLayoutNames* names) {
    const size_t colon = text.find(':');
    const std::string_view layout = text.substr(0, colon);
    const std::string_view variant =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (layout.empty() || (colon != std::string_view::npos && variant.empty()))
        return false;
    for (const char c : text.substr(0, colon))
        if (!IsNameCharacter(c))
            return false;
    for (const char c : variant)
        if (!IsNameCharacter(c))
            return false;
    *names = KeyboardLayoutNames{std::string(layout), std::string(variant), "", "--layout"};
    return true;
}

KeyboardLayoutNames FindDesktopKeyboardLayout(const std::string& systemRoot) {
    if (std::optional<KeyboardLayoutNames> names = FromEnvironment())
        return *names;
    if (std::optional<KeyboardLayoutNames> names = FromX11())
        return *names;
    if (std::optional<KeyboardLayoutNames> names = FromDebianFile(systemRoot + kDebianKeyboardFile))
        return *names;
    if (std::optional<KeyboardLayoutNames> names = FromXorgFile(systemRoot + kXorgKeyboardFile))
        return *names;
    return KeyboardLayoutNames{"us", "", "", "the default"};
}

bool IsBuiltInLayout(const KeyboardLayoutNames& names) {
    return names.layout == "us" && names.variant.empty() && names.options.empty() &&
           !names.serverKeymap;
}
