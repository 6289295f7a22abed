#include "CommandText.h"

#include <CommandActuators.h>
#include <KeyEventMaker.h>
#include <KeyInfos.h>

#include <InterfaceDefs.h>
#include <TypeConstants.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Each level of nested multi commands doubles the backslashes of the
// levels inside it; past this length a command is kept as its archive.
constexpr size_t kMaxCommandText = 16384;

// What *TapHold waits for when no time is given.
constexpr int32 kDefaultTapHoldMilliseconds = 200;

// Escapes each word and joins them with blanks after the keyword.
bool Join(const char* keyword, const Words& words, std::string* text) {
    *text = keyword;
    for (const std::string& word : words) {
        std::string escaped;
        if (!EscapeWord(word, &escaped))
            return false;
        *text += ' ' + escaped;
    }
    return true;
}

// The shortest decimal text of shown that reads back as it should, without
// an exponent: the pointer commands would read "5e+01" as 1.
template <class ReadsBack> std::string Decimal(double shown, ReadsBack readsBack) {
    char text[400];
    for (int digits = 1; digits <= 17; digits++) {
        std::snprintf(text, sizeof text, "%.*g", digits, shown);
        if (std::strchr(text, 'e') == nullptr && readsBack(text))
            return text;
    }
    for (int decimals = 0; decimals <= 60; decimals++) {
        std::snprintf(text, sizeof text, "%.*f", decimals, shown);
        if (readsBack(text))
            break;
    }
    return text;
}

std::string Float(float value) {
    return Decimal(double(value),
                   [value](const char* text) { return float(std::atof(text)) == value; });
}

// One argument of a pointer move: a share of the screen and pixels.
bool MoveArgument(float percent, float pixels, std::string* text) {
    if (!std::isfinite(percent) || !std::isfinite(pixels))
        return false;
    text->clear();
    if (percent != 0)
        *text = Decimal(double(percent) * 100,
                        [percent](const char* number) {
                            return float(std::atof(number) / 100.0) == percent;
                        }) +
                "%";
    if (pixels != 0 || percent == 0)
        *text += (pixels >= 0 && !text->empty() ? "+" : "") + Float(pixels);
    return true;
}

bool LaunchText(const BMessage& archive, std::string* text) {
    Words words;
    const char* word = nullptr;
    while (archive.FindString("largv", static_cast<int32>(words.size()), &word) == B_OK)
        words.push_back(word);
    if (!Join("", words, text))
        return false;
    text->erase(0, 1);
    // A leading asterisk would make a keyword command of it.
    if (!text->empty() && (*text)[0] == '*')
        text->insert(0, "\\");
    return true;
}

bool ButtonsText(const char* keyword, const BMessage& archive, std::string* text) {
    int32 buttons = 0;
    archive.FindInt32("buttons", &buttons);
    *text = keyword;
    const int32 masks[] = {B_PRIMARY_MOUSE_BUTTON, B_SECONDARY_MOUSE_BUTTON,
                           B_TERTIARY_MOUSE_BUTTON};
    for (int32 i = 0; i < 3; i++) {
        if ((buttons & masks[i]) != 0)
            *text += " " + std::to_string(i + 1);
    }
    // No button at all: a number that names none.
    if (buttons == 0)
        *text += " 0";
    return true;
}

bool MoveText(const char* keyword, const BMessage& archive, std::string* text) {
    float values[4] = {0, 0, 0, 0};
    const char* names[4] = {"xPercent", "xPixels", "yPercent", "yPixels"};
    for (int i = 0; i < 4; i++)
        archive.FindFloat(names[i], &values[i]);
    std::string x;
    std::string y;
    if (!MoveArgument(values[0], values[1], &x) || !MoveArgument(values[2], values[3], &y))
        return false;
    *text = std::string(keyword) + " " + x + " " + y;
    return true;
}

// One word per value, in the form SendMessage reads: a bare name for true,
// name=text for a string, name:type=value for the others.
bool FieldWords(const BMessage& message, Words* words) {
    const char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        const std::string field = name;
        if (field.empty() || field.find_first_of(":=") != std::string::npos)
            return false;
        for (int32 j = 0; j < count; j++) {
            std::string word;
            switch (type) {
            case B_BOOL_TYPE: {
                bool value = false;
                message.FindBool(name, j, &value);
                word = value ? field : field + ":bool=false";
                break;
            }
            case B_STRING_TYPE: {
                const char* value = nullptr;
                message.FindString(name, j, &value);
                word = field + "=" + value;
                break;
            }
            case B_INT8_TYPE:
            case B_INT16_TYPE:
            case B_INT32_TYPE:
            case B_INT64_TYPE: {
                int64 value = 0;
                const char* kind = "int64";
                if (type == B_INT8_TYPE) {
                    int8 small = 0;
                    message.FindInt8(name, j, &small);
                    value = small;
                    kind = "int8";
                } else if (type == B_INT16_TYPE) {
                    int16 small = 0;
                    message.FindInt16(name, j, &small);
                    value = small;
                    kind = "int16";
                } else if (type == B_INT32_TYPE) {
                    int32 small = 0;
                    message.FindInt32(name, j, &small);
                    value = small;
                    kind = "int32";
                } else {
                    message.FindInt64(name, j, &value);
                }
                word = field + ":" + kind + "=" + std::to_string(value);
                break;
            }
            case B_FLOAT_TYPE: {
                float value = 0;
                message.FindFloat(name, j, &value);
                word = field + ":float=" + Float(value);
                break;
            }
            case B_DOUBLE_TYPE: {
                double value = 0;
                message.FindDouble(name, j, &value);
                word = field + ":double=" + Decimal(value, [value](const char* number) {
                           return std::atof(number) == value;
                       });
                break;
            }
            case B_POINT_TYPE: {
                BPoint point;
                message.FindPoint(name, j, &point);
                word = field + ":point=" + Float(point.x) + "," + Float(point.y);
                break;
            }
            case B_RECT_TYPE: {
                BRect rect;
                message.FindRect(name, j, &rect);
                word = field + ":rect=" + Float(rect.left) + "," + Float(rect.top) + "," +
                       Float(rect.right) + "," + Float(rect.bottom);
                break;
            }
            default:
                return false;
            }
            words->push_back(word);
        }
    }
    return true;
}

bool SendMessageText(const BMessage& archive, std::string* text) {
    const char* signature = "";
    archive.FindString("signature", &signature);
    BMessage message;
    archive.FindMessage("sendmsg", &message);
    Words words;
    if (*signature == '\0' && message.what == 0 && message.IsEmpty())
        return Join("*SendMessage", words, text);
    words.push_back(signature);
    const uint32 what = message.what;
    char code[16];
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char c = static_cast<unsigned char>(what >> shift);
        printable = printable && c > 0x20 && c < 0x7f;
    }
    if (printable)
        std::snprintf(code, sizeof code, "'%c%c%c%c'", char(what >> 24), char(what >> 16),
                      char(what >> 8), char(what));
    else
        std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(what));
    words.push_back(code);
    return FieldWords(message, &words) && Join("*SendMessage", words, text);
}

struct EscapeWordName {
    const char* word;
    int32 modifiers;
};

// Modifier words of keystroke escapes, written out so that they read well;
// each begins with the keyword of the bits it stands for.
constexpr EscapeWordName kEscapeModifiers[] = {
    {"shift", B_SHIFT_KEY | B_LEFT_SHIFT_KEY},
    {"rightshift", B_SHIFT_KEY | B_RIGHT_SHIFT_KEY},
    {"command", B_COMMAND_KEY | B_LEFT_COMMAND_KEY},
    {"rightcommand", B_COMMAND_KEY | B_RIGHT_COMMAND_KEY},
    {"control", B_CONTROL_KEY | B_LEFT_CONTROL_KEY},
    {"rightcontrol", B_CONTROL_KEY | B_RIGHT_CONTROL_KEY},
    {"option", B_OPTION_KEY | B_LEFT_OPTION_KEY},
    {"rightoption", B_OPTION_KEY | B_RIGHT_OPTION_KEY},
    {"menu", B_MENU_KEY},
    {"capslock", B_CAPS_LOCK},
    {"scrolllock", B_SCROLL_LOCK},
    {"numlock", B_NUM_LOCK},
};

// The modifier words of an escape that give exactly modifiers, joined by
// "-"; false when some bit has no word.
bool ModifierWords(int32 modifiers, std::string* words) {
    int32 covered = 0;
    words->clear();
    for (const EscapeWordName& name : kEscapeModifiers) {
        if ((modifiers & name.modifiers) == name.modifiers) {
            *words += std::string(words->empty() ? "" : "-") + name.word;
            covered |= name.modifiers;
        }
    }
    return covered == modifiers;
}

struct Escape {
    int32 offset;
    int32 codePoint;
    int32 modifiers;
    int32 key;
};

// The token between the $$ markers that gives this escape.
bool EscapeToken(const Escape& escape, std::string* token) {
    if (escape.modifiers == -1) {
        if (escape.key != 0 || escape.codePoint < 0)
            return false;
        *token = std::to_string(escape.codePoint);
        return true;
    }
    if (!ModifierWords(escape.modifiers, token))
        return false;
    if (escape.key != 0) {
        const char* name = GetKeyName(static_cast<uint8>(escape.key));
        if (escape.key > 0xff || name == nullptr)
            return false;
        // A leading hyphen keeps a key named by a digit from being read as
        // a number.
        *token += std::string("-") + name;
    } else if (token->empty()) {
        *token = "-";
    }
    return true;
}

void AppendUTF8(int32 codePoint, std::string* text) {
    const uint32 c = static_cast<uint32>(codePoint);
    if (c < 0x800) {
        *text += char(0xc0 | (c >> 6));
    } else if (c < 0x10000) {
        *text += char(0xe0 | (c >> 12));
        *text += char(0x80 | ((c >> 6) & 0x3f));
    } else {
        *text += char(0xf0 | (c >> 18));
        *text += char(0x80 | ((c >> 12) & 0x3f));
        *text += char(0x80 | ((c >> 6) & 0x3f));
    }
    *text += char(0x80 | (c & 0x3f));
}

// The text is one word: the sequence with each escape written back in its
// place. Characters beyond ASCII that the sequence got from its own UTF-8
// (recorded after every $$ escape) are written as themselves, the others as
// $$ escapes; both in the order the factory records them.
bool KeyStrokeText(const BMessage& archive, std::string* text) {
    const char* sequence = "";
    archive.FindString("sequence", &sequence);
    std::vector<Escape> escapes;
    int32 offset = 0;
    for (int32 i = 0; archive.FindInt32("ooffsets", i, &offset) == B_OK; i++) {
        Escape escape{offset, 0x20, -1, 0};
        archive.FindInt32("overrides", i, &escape.codePoint);
        archive.FindInt32("omods", i, &escape.modifiers);
        archive.FindInt32("okeys", i, &escape.key);
        escapes.push_back(escape);
    }
    size_t literal = escapes.size();
    while (literal > 0) {
        const Escape& escape = escapes[literal - 1];
        const bool character = escape.codePoint >= 0x80 && escape.codePoint <= 0x10ffff &&
                               (escape.codePoint < 0xd800 || escape.codePoint > 0xdfff) &&
                               escape.modifiers == -1 && escape.key == 0;
        if (!character || (literal < escapes.size() && escape.offset >= escapes[literal].offset))
            break;
        literal--;
    }
    const std::string bytes = sequence;
    std::vector<int> written(bytes.size(), -1);
    for (size_t i = 0; i < escapes.size(); i++) {
        const int32 at = escapes[i].offset;
        if (at < 0 || size_t(at) >= bytes.size() || written[size_t(at)] != -1 ||
            (i > 0 && i < literal && at <= escapes[i - 1].offset))
            return false;
        written[size_t(at)] = static_cast<int>(i);
    }
    std::string word;
    for (size_t at = 0; at < bytes.size(); at++) {
        const int index = written[at];
        if (index < 0) {
            word += bytes[at];
        } else if (size_t(index) >= literal) {
            AppendUTF8(escapes[size_t(index)].codePoint, &word);
        } else {
            std::string token;
            if (!EscapeToken(escapes[size_t(index)], &token))
                return false;
            word += "$$" + token + "$$";
        }
    }
    return Join("*InsertString", word.empty() ? Words() : Words{word}, text);
}

// A key by a name that leads back to its code, else by code.
std::string KeyWord(int32 key) {
    const char* name = key > 0 && key <= 0xff ? GetKeyName(static_cast<uint8>(key)) : nullptr;
    const KeyEventMaker keys;
    if (name == nullptr || FindKeyCode(name) != key) {
        name = keys.ModifierKeyName(key);
        if (name != nullptr && FindKeyCode(name) != 0)
            name = nullptr;
    }
    if (name != nullptr)
        return name;
    char code[16];
    std::snprintf(code, sizeof code, "0x%x", static_cast<unsigned>(key));
    return code;
}

// The key, then the modifiers when given: "none" for none.
bool KeyText(const BMessage& archive, std::string* text) {
    int32 key = 0;
    archive.FindInt32("key", &key);
    Words words{KeyWord(key)};
    int32 modifiers = -1;
    if (archive.FindInt32("modifiers", &modifiers) == B_OK) {
        std::string token;
        if (modifiers == 0)
            token = "none";
        else if (!ModifierWords(modifiers, &token))
            return false;
        words.push_back(token);
    }
    return Join("*Key", words, text);
}

// The tap command as one word, the hold key, and the time unless it is the
// one a missing word gives.
bool TapHoldText(const BMessage& archive, std::string* text) {
    BMessage tap;
    std::string tapText;
    if (archive.FindMessage("tap", &tap) != B_OK || !CommandTextOf(tap, &tapText) ||
        tapText.size() > kMaxCommandText)
        return false;
    int32 key = 0;
    int32 milliseconds = 0;
    archive.FindInt32("key", &key);
    archive.FindInt32("ms", &milliseconds);
    Words words{tapText, KeyWord(key)};
    if (milliseconds != kDefaultTapHoldMilliseconds)
        words.push_back(std::to_string(milliseconds));
    return Join("*TapHold", words, text);
}

bool MultiText(const BMessage& archive, std::string* text) {
    Words words;
    BMessage sub;
    for (int32 i = 0; archive.FindMessage("subs", i, &sub) == B_OK; i++) {
        std::string subText;
        if (!CommandTextOf(sub, &subText) || subText.size() > kMaxCommandText)
            return false;
        words.push_back(subText);
    }
    return Join("*Multi", words, text);
}

bool TextFor(const BMessage& archive, std::string* text) {
    const char* className = "";
    archive.FindString("class", &className);
    const std::string kind = className;
    if (kind == "BeepCommandActuator") {
        *text = "*Beep";
        return true;
    }
    if (kind == "LaunchCommandActuator")
        return LaunchText(archive, text);
    if (kind == "MIMEHandlerCommandActuator") {
        const char* type = "";
        archive.FindString("mimeType", &type);
        return Join("*LaunchHandler", *type == '\0' ? Words() : Words{type}, text);
    }
    if (kind == "MultiCommandActuator")
        return MultiText(archive, text);
    if (kind == "KeyStrokeSequenceCommandActuator")
        return KeyStrokeText(archive, text);
    if (kind == "MouseButtonCommandActuator")
        return ButtonsText("*MouseButton", archive, text);
    if (kind == "MouseDownCommandActuator")
        return ButtonsText("*MouseDown", archive, text);
    if (kind == "MouseUpCommandActuator")
        return ButtonsText("*MouseUp", archive, text);
    if (kind == "MoveMouseToCommandActuator")
        return MoveText("*MoveMouseTo", archive, text);
    if (kind == "MoveMouseByCommandActuator")
        return MoveText("*MoveMouse", archive, text);
    if (kind == "SendMessageCommandActuator")
        return SendMessageText(archive, text);
    if (kind == "KeyCommandActuator")
        return KeyText(archive, text);
    if (kind == "TapHoldCommandActuator")
        return TapHoldText(archive, text);
    return false;
}

} // namespace

bool EscapeWord(const std::string& word, std::string* escaped) {
    if (word.empty())
        return false;
    // A word with blanks reads best quoted; inside quotes only quotes and
    // backslashes need a backslash.
    const bool quoted = word.find(' ') != std::string::npos;
    *escaped = quoted ? "\"" : "";
    for (const char c : word) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"' || (c == ' ' && !quoted)) {
            *escaped += '\\';
            *escaped += c;
        } else if (c == '\n') {
            *escaped += "\\n";
        } else if (c == '\t') {
            *escaped += "\\t";
        } else if (c == ' ') {
            *escaped += c;
        } else if (byte <= 0x20) {
            return false;
        } else {
            *escaped += c;
        }
    }
    if (quoted)
        *escaped += '"';
    return true;
}

BMessage CommandArchiveOf(const std::string& text) {
    std::unique_ptr<CommandActuator> actuator(CreateCommandActuator(text.c_str()));
    BMessage archive;
    if (actuator != nullptr)
        actuator->Archive(&archive, true);
    return archive;
}

bool CommandTextOf(const BMessage& archive, std::string* text) {
    std::string made;
    if (!TextFor(archive, &made) || made.size() > kMaxCommandText ||
        CommandArchiveOf(made) != archive)
        return false;
    *text = made;
    return true;
}
