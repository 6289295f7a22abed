#include <DesktopEntry.h>

#include <sstream>

namespace BPrivate {

namespace {

std::string UnescapeValue(const std::string& value) {
    std::string result;
    for (size_t i = 0; i < value.size(); i++) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            result += ' ';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case '\\':
            result += '\\';
            break;
        default:
            // Not a string escape: left for the Exec rules to read.
            result += '\\';
            result += value[i];
            break;
        }
    }
    return result;
}

bool IsDocumentCode(char code) {
    return code == 'f' || code == 'F' || code == 'u' || code == 'U';
}

} // namespace

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<DesktopEntry> ParseDesktopEntry(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    bool found = false;
    DesktopEntry entry;
    while (std::getline(lines, line)) {
        line = TrimBlanks(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        const size_t equals = line.find('=');
        if (!inGroup || equals == std::string::npos)
            continue;
        const std::string key = TrimBlanks(line.substr(0, equals));
        const std::string value = UnescapeValue(TrimBlanks(line.substr(equals + 1)));
        if (key == "Type")
            entry.type = value;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "Hidden")
            entry.hidden = value == "true";
    }
    if (!found)
        return std::nullopt;
    return entry;
}

std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < exec.size(); i++) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string("\"`$\\").find(exec[i + 1]) != std::string::npos) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.push_back(word);
    if (words.empty())
        return std::nullopt;
    return words;
}

std::vector<std::string> ExpandFieldCodes(const std::vector<std::string>& words,
                                          const char* document) {
    std::vector<std::string> expanded;
    for (const std::string& word : words) {
        if (word.size() == 2 && word[0] == '%' && IsDocumentCode(word[1])) {
            if (document != nullptr)
                expanded.emplace_back(document);
            continue;
        }
        std::string result;
        bool hadCode = false;
        for (size_t i = 0; i < word.size(); i++) {
            if (word[i] != '%' || i + 1 == word.size()) {
                result += word[i];
                continue;
            }
            const char code = word[++i];
            if (code == '%') {
                result += '%';
            } else {
                hadCode = true;
                if (IsDocumentCode(code) && document != nullptr)
                    result += document;
            }
        }
        // A word that was nothing but dropped codes (%i, %c, ...) goes.
        if (!(hadCode && result.empty()))
            expanded.push_back(result);
    }
    return expanded;
}

} // namespace BPrivate
