#include "ConditionText.h"

#include <ActiveAppFieldTester.h>
#include <InterfaceDefs.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {

struct ModifierName {
    const char* name;
    uint32 bits;
};

// The first name of each bit is the one that text is written with.
constexpr ModifierName kModifierNames[] = {
    {"shift", B_SHIFT_KEY},
    {"command", B_COMMAND_KEY},
    {"control", B_CONTROL_KEY},
    {"capslock", B_CAPS_LOCK},
    {"scrolllock", B_SCROLL_LOCK},
    {"numlock", B_NUM_LOCK},
    {"option", B_OPTION_KEY},
    {"menu", B_MENU_KEY},
    {"leftshift", B_LEFT_SHIFT_KEY},
    {"rightshift", B_RIGHT_SHIFT_KEY},
    {"leftcommand", B_LEFT_COMMAND_KEY},
    {"rightcommand", B_RIGHT_COMMAND_KEY},
    {"leftcontrol", B_LEFT_CONTROL_KEY},
    {"rightcontrol", B_RIGHT_CONTROL_KEY},
    {"leftoption", B_LEFT_OPTION_KEY},
    {"rightoption", B_RIGHT_OPTION_KEY},
    {"alt", B_COMMAND_KEY},
    {"leftalt", B_LEFT_COMMAND_KEY},
    {"rightalt", B_RIGHT_COMMAND_KEY},
    {"win", B_OPTION_KEY},
    {"leftwin", B_LEFT_OPTION_KEY},
    {"rightwin", B_RIGHT_OPTION_KEY},
    {"ctrl", B_CONTROL_KEY},
    {"leftctrl", B_LEFT_CONTROL_KEY},
    {"rightctrl", B_RIGHT_CONTROL_KEY},
};

constexpr uint32 kNamedBits = 0xffff;
// Deeper trees than any person writes; the bound keeps hostile text from
// exhausting the stack.
constexpr int kMaxDepth = 32;

bool IsWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

// Bytes an application name may hold without quotes: none that ends it,
// quotes it or parts bindings, and no control character.
bool IsNameByte(char c) {
    return static_cast<unsigned char>(c) > ' ' && c != 0x7f &&
           std::string_view("\"\\(){},;=!").find(c) == std::string_view::npos;
}

class ConditionParser {
public:
    ConditionParser(std::string_view text, size_t position, TextError* error)
        : fText(text), fPosition(position), fError(error) {}

    size_t Position() const { return fPosition; }

    std::unique_ptr<BitFieldTester> Condition(int depth) {
        SkipBlanks();
        if (depth > kMaxDepth)
            return Fail(fPosition,
                        "conditions nested more than " + std::to_string(kMaxDepth) + " deep");
        const size_t start = fPosition;
        if (Peek() == '{') {
            fPosition++;
            std::unique_ptr<BitFieldTester> set = Set(true);
            if (set != nullptr && !Expect('}', "\"}\" to end the modifiers"))
                return nullptr;
            return set;
        }
        if (Peek() == '!')
            return Set(false);
        const std::string word = Word();
        if (word.empty())
            return Fail(start,
                        fPosition >= fText.size() || Peek() == '='
                            ? "a condition is missing (\"always\" holds whatever is held)"
                            : "expected a condition, found \"" + std::string(1, Peek()) + "\"");
        if (word == "always" || word == "never")
            return std::make_unique<ConstantFieldTester>(word == "always");
        if (word == "not") {
            if (!Expect('(', "\"(\" after \"not\""))
                return nullptr;
            std::unique_ptr<BitFieldTester> slave = Condition(depth + 1);
            if (slave == nullptr || !Expect(')', "\")\" to end \"not(\""))
                return nullptr;
            return std::make_unique<NotFieldTester>(slave.release());
        }
        if (word == "any" || word == "all" || word == "atleast") {
            int32 minimum = 1;
            if (word == "atleast" && !Number(&minimum))
                return nullptr;
            return List(word, minimum, depth);
        }
        fPosition = start;
        return Set(false);
    }

    std::unique_ptr<BitFieldTester> Fail(size_t offset, const std::string& message) {
        fError->offset = offset;
        fError->message = message;
        return nullptr;
    }

private:
    char Peek() const { return fPosition < fText.size() ? fText[fPosition] : '\0'; }

    void SkipBlanks() {
        while (fPosition < fText.size() && (fText[fPosition] == ' ' || fText[fPosition] == '\t'))
            fPosition++;
    }

    // A word, lower-cased; empty when none starts here.
    std::string Word() {
        std::string word;
        while (fPosition < fText.size() && IsWordByte(fText[fPosition]))
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(fText[fPosition++])));
        SkipBlanks();
        return word;
    }

    bool Expect(char c, const std::string& what) {
        SkipBlanks();
        if (Peek() != c) {
            Fail(fPosition, "expected " + what);
            return false;
        }
        fPosition++;
        SkipBlanks();
        return true;
    }

    bool Number(int32* value) {
        const size_t start = fPosition;
        const std::string word = Word();
        char* end = nullptr;
        const long long number = word.empty() ? 0 : std::strtoll(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || number < INT32_MIN || number > INT32_MAX) {
            Fail(start, "expected a whole number after \"atleast\"");
            return false;
        }
        *value = static_cast<int32>(number);
        return true;
    }

    // any(...), all(...) and atleast N (...): at least so many of the
    // conditions in the list hold.
    std::unique_ptr<BitFieldTester> List(const std::string& word, int32 minimum, int depth) {
        if (!Expect('(', "\"(\" after \"" + word + "\""))
            return nullptr;
        std::vector<std::unique_ptr<BitFieldTester>> slaves;
        if (Peek() != ')') {
            while (true) {
                std::unique_ptr<BitFieldTester> slave = Condition(depth + 1);
                if (slave == nullptr)
                    return nullptr;
                slaves.push_back(std::move(slave));
                SkipBlanks();
                if (Peek() != ',')
                    break;
                fPosition++;
            }
        }
        if (!Expect(')', "\",\" or \")\" in the list of \"" + word + "\""))
            return nullptr;
        if (word == "all")
            minimum = static_cast<int32>(slaves.size());
        auto tester = std::make_unique<MinMatchFieldTester>(minimum, true);
        for (std::unique_ptr<BitFieldTester>& slave : slaves)
            tester->AddSlave(slave.release());
        return tester;
    }

    // Modifier words, each required or, after "!", forbidden. Braced, the
    // set may be empty.
    std::unique_ptr<BitFieldTester> Set(bool braced) {
        uint32 required = 0;
        uint32 forbidden = 0;
        bool empty = true;
        std::vector<std::unique_ptr<BitFieldTester>> apps;
        while (true) {
            SkipBlanks();
            if (AppConditionStarts()) {
                std::unique_ptr<BitFieldTester> app = AppCondition();
                if (app == nullptr)
                    return nullptr;
                apps.push_back(std::move(app));
                continue;
            }
            const bool forbid = Peek() == '!';
            if (forbid) {
                fPosition++;
                SkipBlanks();
                if (AppConditionStarts())
                    return Fail(fPosition - 1, "write \"app!=NAME\" for any application but NAME");
            } else if (!IsWordByte(Peek())) {
                break;
            }
            const size_t start = fPosition;
            const std::string word = Word();
            uint32 bits = 0;
            if (word.empty())
                return Fail(start, "expected a modifier name after \"!\"");
            if (word == "app")
                return Fail(start, "\"app\" takes \"=NAME\" or \"!=NAME\" right after it, such "
                                   "as app=firefox");
            if (!Bits(word, &bits))
                return Fail(start, "unknown modifier \"" + word +
                                       "\" (shift, control, command or alt, option or win, "
                                       "menu, capslock, scrolllock, numlock, a side such as "
                                       "leftcontrol, or bits such as 0x10000)");
            (forbid ? forbidden : required) |= bits;
            empty = false;
        }
        if (empty && apps.empty() && !braced)
            return Fail(fPosition, "expected a condition");
        if (empty && apps.size() == 1)
            return std::move(apps.front());
        auto bits = std::make_unique<HasBitsFieldTester>(required, forbidden);
        if (apps.empty())
            return bits;
        // Modifiers and applications together: all of them must hold, the
        // modifiers first since they are the cheaper to ask.
        auto tester = std::make_unique<MinMatchFieldTester>(
            static_cast<int32>(apps.size() + (empty ? 0 : 1)), true);
        if (!empty)
            tester->AddSlave(bits.release());
        for (std::unique_ptr<BitFieldTester>& app : apps)
            tester->AddSlave(app.release());
        return tester;
    }

    // "app=" or "app!=", in any case, with nothing between.
    bool AppConditionStarts() const {
        const std::string_view rest = fText.substr(std::min(fPosition, fText.size()));
        return rest.size() > 3 && strncasecmp(rest.data(), "app", 3) == 0 &&
               (rest[3] == '=' || rest.substr(3, 2) == "!=");
    }

    // app=NAME, app!=NAME, or either with a list: app=(NAME, NAME).
    std::unique_ptr<BitFieldTester> AppCondition() {
        fPosition += 3;
        const bool forbid = Peek() == '!';
        fPosition += forbid ? 2 : 1;
        std::vector<std::string> names;
        if (Peek() == '(') {
            fPosition++;
            while (true) {
                SkipBlanks();
                std::string name;
                if (!Name(&name))
                    return nullptr;
                names.push_back(name);
                SkipBlanks();
                if (Peek() != ',')
                    break;
                fPosition++;
            }
            if (!Expect(')', "\",\" or \")\" in the list of applications"))
                return nullptr;
        } else {
            std::string name;
            if (!Name(&name))
                return nullptr;
            names.push_back(name);
        }
        auto app = std::make_unique<ActiveAppFieldTester>(std::move(names));
        if (!forbid)
            return app;
        return std::make_unique<NotFieldTester>(app.release());
    }

    // An application's name as the roster gives it, in double quotes when
    // it holds a blank or another byte that would end it.
    bool Name(std::string* name) {
        const size_t start = fPosition;
        if (Peek() == '"') {
            size_t i = fPosition + 1;
            for (; i < fText.size() && fText[i] != '"'; i++) {
                if (fText[i] == '\\' && i + 1 < fText.size())
                    i++;
                if (static_cast<unsigned char>(fText[i]) < ' ' || fText[i] == 0x7f) {
                    Fail(i, "an application name holds no control character");
                    return false;
                }
                *name += fText[i];
            }
            if (i >= fText.size()) {
                Fail(start, "the application name's quote is not closed");
                return false;
            }
            fPosition = i + 1;
        } else {
            while (fPosition < fText.size() && IsNameByte(fText[fPosition]))
                *name += fText[fPosition++];
        }
        if (name->empty()) {
            Fail(start, "expected an application name, such as app=firefox (velnor-settings "
                        "apps prints the focused application's)");
            return false;
        }
        return true;
    }

    static bool Bits(const std::string& word, uint32* bits) {
        for (const ModifierName& modifier : kModifierNames) {
            if (word == modifier.name) {
                *bits = modifier.bits;
                return true;
            }
        }
        if (word.size() > 2 && word.compare(0, 2, "0x") == 0 && word.size() <= 10) {
            char* end = nullptr;
            const unsigned long value = std::strtoul(word.c_str() + 2, &end, 16);
            if (*end == '\0' && word[2] != '-') {
                *bits = static_cast<uint32>(value);
                return true;
            }
        }
        return false;
    }

    std::string_view fText;
    size_t fPosition;
    TextError* fError;
};

void AppendBits(uint32 bits, const char* prefix, std::string* text) {
    for (const ModifierName& modifier : kModifierNames) {
        if ((bits & modifier.bits) != 0 && (modifier.bits & kNamedBits) != 0) {
            if (!text->empty())
                *text += ' ';
            *text += prefix;
            *text += modifier.name;
            bits &= ~modifier.bits;
        }
    }
    if (bits != 0) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(bits));
        if (!text->empty())
            *text += ' ';
        *text += prefix;
        *text += hex;
    }
}

std::string QuotedName(const std::string& name) {
    bool plain = !name.empty();
    for (const char c : name)
        plain = plain && IsNameByte(c);
    if (plain)
        return name;
    std::string quoted = "\"";
    for (const char c : name) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool IsClass(const BMessage& archive, const char* name) {
    const char* className = nullptr;
    return archive.FindString("class", &className) == B_OK && std::string(className) == name;
}

// An application condition, or its negation: what a set of modifiers may
// hold besides modifier words.
bool IsAppCondition(const BMessage& archive) {
    BMessage slave;
    return IsClass(archive, "ActiveAppFieldTester") ||
           (IsClass(archive, "NotFieldTester") && archive.FindMessage("nSlave", &slave) == B_OK &&
            IsClass(slave, "ActiveAppFieldTester"));
}

// Whether the slaves of an "all" are what a set of modifiers with
// application conditions gives: modifier words first, if any, then at least
// one application condition, two slaves at least.
bool IsModifierSet(const BMessage& archive) {
    BMessage slave;
    int32 count = 0;
    bool apps = false;
    for (; archive.FindMessage("mSlave", count, &slave) == B_OK; count++) {
        int32 required = 0;
        int32 forbidden = 0;
        const bool words = count == 0 && IsClass(slave, "HasBitsFieldTester") &&
                           slave.FindInt32("rqBits", &required) == B_OK &&
                           slave.FindInt32("fbBits", &forbidden) == B_OK &&
                           (required | forbidden) != 0;
        if (!words && !IsAppCondition(slave))
            return false;
        apps = apps || !words;
    }
    return count >= 2 && apps;
}

bool TextOf(const BMessage& archive, int depth, std::string* text) {
    const char* className = nullptr;
    if (depth > kMaxDepth || archive.FindString("class", &className) != B_OK)
        return false;
    const std::string kind = className;
    if (kind == "ConstantFieldTester") {
        bool answer = false;
        archive.FindBool("ctRes", &answer);
        *text = answer ? "always" : "never";
        return true;
    }
    if (kind == "HasBitsFieldTester") {
        int32 required = 0;
        int32 forbidden = 0;
        archive.FindInt32("rqBits", &required);
        archive.FindInt32("fbBits", &forbidden);
        std::string set;
        AppendBits(static_cast<uint32>(required), "", &set);
        std::string forbiddenSet;
        AppendBits(static_cast<uint32>(forbidden), "!", &forbiddenSet);
        if (!forbiddenSet.empty())
            set += (set.empty() ? "" : " ") + forbiddenSet;
        *text = set.empty() ? "{}" : set;
        return true;
    }
    if (kind == "ActiveAppFieldTester") {
        std::vector<std::string> names;
        const char* name = nullptr;
        for (int32 i = 0; archive.FindString("apps", i, &name) == B_OK; i++)
            names.push_back(QuotedName(name));
        if (names.empty())
            return false;
        *text = "app=";
        for (size_t i = 0; i < names.size(); i++)
            *text += (names.size() == 1 ? "" : i == 0 ? "(" : ", ") + names[i];
        if (names.size() > 1)
            *text += ")";
        return true;
    }
    if (kind == "NotFieldTester") {
        BMessage slave;
        std::string inner;
        if (archive.FindMessage("nSlave", &slave) != B_OK || !TextOf(slave, depth + 1, &inner))
            return false;
        *text = IsClass(slave, "ActiveAppFieldTester") ? "app!=" + inner.substr(4)
                                                       : "not(" + inner + ")";
        return true;
    }
    if (kind == "MinMatchFieldTester") {
        std::vector<std::string> slaves;
        BMessage slave;
        for (int32 i = 0; archive.FindMessage("mSlave", i, &slave) == B_OK; i++) {
            std::string inner;
            if (!TextOf(slave, depth + 1, &inner))
                return false;
            slaves.push_back(inner);
        }
        int32 minimum = 0;
        archive.FindInt32("mMin", &minimum);
        if (minimum == static_cast<int32>(slaves.size()) && IsModifierSet(archive)) {
            *text = slaves[0];
            for (size_t i = 1; i < slaves.size(); i++)
                *text += " " + slaves[i];
            return true;
        }
        if (minimum == static_cast<int32>(slaves.size()))
            *text = "all(";
        else if (minimum == 1)
            *text = "any(";
        else
            *text = "atleast " + std::to_string(minimum) + " (";
        for (size_t i = 0; i < slaves.size(); i++)
            *text += (i == 0 ? "" : ", ") + slaves[i];
        *text += ")";
        return true;
    }
    return false;
}

} // namespace

std::unique_ptr<BitFieldTester> ParseCondition(std::string_view text, size_t* position,
                                               TextError* error) {
    ConditionParser parser(text, *position, error);
    std::unique_ptr<BitFieldTester> tester = parser.Condition(0);
    if (tester != nullptr)
        *position = parser.Position();
    return tester;
}

bool ConditionTextOf(const BMessage& archive, std::string* text) {
    return TextOf(archive, 0, text);
}

std::string AppNameText(const std::string& app) {
    return QuotedName(app);
}
