#include "EventScript.h"

#include <MessageJson.h>
#include <PrintableText.h>

#include <charconv>
#include <limits>
#include <vector>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (text = TrimLeft(text); !text.empty(); text = TrimLeft(text)) {
        size_t end = 0;
        while (end < text.size() && !IsBlank(text[end]))
            ++end;
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

template <typename T> bool ParseNumber(std::string_view word, T low, T high, T* value) {
    T number{};
    auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), number);
    if (status != std::errc() || end != word.data() + word.size() || number < low || number > high)
        return false;
    *value = number;
    return true;
}

constexpr int32 kMaxRepeat = 10000;

bool Fail(std::string* error, std::string text) {
    *error = std::move(text);
    return false;
}

// "1", "2" or "3", or nothing for the primary button.
bool ParseButton(const std::vector<std::string_view>& words, size_t index, int32* mask,
                 std::string* error) {
    if (words.size() > index + 1)
        return Fail(error, "too many words; a button is 1, 2 or 3");
    int32 number = 1;
    if (words.size() == index + 1 && !ParseNumber<int32>(words[index], 1, 3, &number))
        return Fail(error, "\"" + BPrivate::PrintableText(words[index]) +
                               "\" is not a button: use 1, 2 or 3");
    *mask = 1 << (number - 1);
    return true;
}

} // namespace

bool ParseScriptLine(std::string_view line, std::optional<ScriptAction>* action,
                     std::string* error) {
    action->reset();
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::string_view rest = TrimLeft(line);
    if (rest.empty() || rest.front() == '#')
        return true;

    std::vector<std::string_view> words = Words(rest);
    std::string_view verb = words[0];
    // What follows the verb and one blank, exactly as written.
    std::string_view argument = rest.substr(verb.size());
    if (!argument.empty())
        argument.remove_prefix(1);

    ScriptAction result;
    using Kind = ScriptAction::Kind;
    if (verb == "down" || verb == "up" || verb == "tap") {
        if (words.size() != 2)
            return Fail(error, "\"" + std::string(verb) + "\" needs one key: " + std::string(verb) +
                                   " KEY (a name such as a, Tab, " +
                                   "LeftShift, or a raw code such as 0x26)");
        result.kind = verb == "down" ? Kind::KeyDown : verb == "up" ? Kind::KeyUp : Kind::KeyTap;
        result.key = words[1];
    } else if (verb == "repeat") {
        if (words.size() < 2 || words.size() > 3)
            return Fail(error, "\"repeat\" needs a held key and a count: repeat KEY [COUNT]");
        result.kind = Kind::KeyRepeat;
        result.key = words[1];
        result.count = 1;
        if (words.size() == 3 && !ParseNumber<int32>(words[2], 1, kMaxRepeat, &result.count))
            return Fail(error, "the repeat count must be a number from 1 to " +
                                   std::to_string(kMaxRepeat));
    } else if (verb == "type") {
        if (argument.empty())
            return Fail(error, "\"type\" needs a text: type TEXT");
        result.kind = Kind::Type;
        result.text = argument;
    } else if (verb == "move") {
        bool relative = words.size() > 1 && words[1] == "by";
        size_t first = relative ? 2 : 1;
        if (words.size() != first + 2)
            return Fail(error, "\"move\" needs a place or an offset: move X Y, or move by DX DY");
        constexpr int32 kLow = std::numeric_limits<int32>::min();
        constexpr int32 kHigh = std::numeric_limits<int32>::max();
        if (!ParseNumber<int32>(words[first], kLow, kHigh, &result.x) ||
            !ParseNumber<int32>(words[first + 1], kLow, kHigh, &result.y))
            return Fail(error, "\"move\" takes whole numbers of pixels");
        result.kind = relative ? Kind::MoveBy : Kind::MoveTo;
    } else if (verb == "button") {
        if (words.size() < 2 || (words[1] != "down" && words[1] != "up"))
            return Fail(error, "\"button\" needs down or up: button down [1|2|3]");
        result.kind = words[1] == "down" ? Kind::ButtonDown : Kind::ButtonUp;
        if (!ParseButton(words, 2, &result.buttons, error))
            return false;
    } else if (verb == "click") {
        result.kind = Kind::Click;
        if (!ParseButton(words, 1, &result.buttons, error))
            return false;
    } else if (verb == "event") {
        if (argument.empty())
            return Fail(error, "\"event\" needs a message in JSON: event {\"what\": ...}");
        std::string why;
        size_t at = std::string_view::npos;
        if (BPrivate::MessageFromJson(argument, &result.event, &why, &at) != B_OK) {
            if (at == std::string_view::npos)
                return Fail(error, "event: " + why);
            // A column of the script's line, so that one line number is
            // all the message shows.
            size_t column = static_cast<size_t>(argument.data() - line.data()) + at + 1;
            return Fail(error,
                        "event: malformed JSON at column " + std::to_string(column) + ": " + why);
        }
        result.kind = Kind::RawEvent;
    } else if (verb == "sleep") {
        if (words.size() != 2 || !ParseNumber<int64>(words[1], 0, std::numeric_limits<int32>::max(),
                                                     &result.milliseconds))
            return Fail(error, "\"sleep\" needs a number of milliseconds: sleep MS");
        result.kind = Kind::Sleep;
    } else {
        return Fail(error, "unknown action \"" + BPrivate::PrintableText(verb) +
                               "\" (use down, up, tap, repeat, type, move, button, click, "
                               "event or sleep)");
    }
    *action = std::move(result);
    return true;
}
