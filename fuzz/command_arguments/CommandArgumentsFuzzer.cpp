// Any text as the words after a send-message command's code and as pointer
// arguments; the input's first bytes as numbers that their written forms
// must give back. Each field word makes a value of the field it names, of
// the type it names, unless an earlier word gave that name another type.
#include <CommandActuators.h>
#include <ParseCommandLine.h>

#include <Message.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <strings.h>

namespace {

struct Words {
    explicit Words(const std::string& text) : argv(ParseArgvFromString(text.c_str(), argc)) {}
    ~Words() { FreeArgv(argv); }
    int32 argc = 0;
    char** argv;
};

BMessage SentMessage(const std::string& text) {
    Words words(text);
    SendMessageCommandActuator actuator(words.argc, words.argv);
    BMessage archive, sent;
    if (actuator.Archive(&archive, true) != B_OK || archive.FindMessage("sendmsg", &sent) != B_OK)
        __builtin_trap();
    return sent;
}

type_code TypeNamed(const std::string& type) {
    static const std::pair<const char*, type_code> kTypes[] = {
        {"string", B_STRING_TYPE}, {"int8", B_INT8_TYPE},     {"int16", B_INT16_TYPE},
        {"int32", B_INT32_TYPE},   {"int64", B_INT64_TYPE},   {"bool", B_BOOL_TYPE},
        {"float", B_FLOAT_TYPE},   {"double", B_DOUBLE_TYPE}, {"point", B_POINT_TYPE},
        {"rect", B_RECT_TYPE}};
    for (const auto& [keyword, code] : kTypes)
        if (strncasecmp(type.c_str(), keyword, strlen(keyword)) == 0)
            return code;
    return B_STRING_TYPE;
}

void CheckFields(const std::string& text) {
    const BMessage sent = SentMessage("*SendMessage app/x-sig 0 " + text);
    Words words(text);
    std::map<std::string, std::pair<type_code, int32>> expected;
    for (int32 i = 0; i < words.argc; i++) {
        const std::string word = words.argv[i];
        const size_t equals = word.find('=');
        const size_t colon = word.find(':');
        std::string name = word.substr(0, equals);
        type_code type = equals == std::string::npos ? B_BOOL_TYPE : B_STRING_TYPE;
        if (equals != std::string::npos && colon < equals) {
            name = word.substr(0, colon);
            type = TypeNamed(word.substr(colon + 1));
        }
        if (name.size() > 255)
            continue;
        auto [entry, added] = expected.try_emplace(name, type, 0);
        if (entry->second.first == type)
            entry->second.second++;
    }
    if (sent.CountNames(B_ANY_TYPE) != int32(expected.size()))
        __builtin_trap();
    for (const auto& [name, typeAndCount] : expected) {
        type_code type = 0;
        int32 count = 0;
        if (sent.GetInfo(name.c_str(), &type, &count) != B_OK || type != typeAndCount.first ||
            count != typeAndCount.second)
            __builtin_trap();
    }
}

void CheckCodes(uint32 code) {
    char forms[3][16];
    snprintf(forms[0], sizeof(forms[0]), "0x%x", code);
    snprintf(forms[1], sizeof(forms[1]), "%d", int32(code));
    snprintf(forms[2], sizeof(forms[2]), "'%c%c%c%c'", char(code >> 24), char(code >> 16),
             char(code >> 8), char(code));
    const bool quotable = strlen(forms[2]) == 6 && !strpbrk(forms[2] + 1, "'\"\\ \t\n");
    for (int i = 0; i < (quotable ? 3 : 2); i++) {
        if (SentMessage(std::string("*SendMessage app/x-sig ") + forms[i]).what != code)
            __builtin_trap();
    }
}

// Numbers written back to text read as the very same numbers; numbers the
// text does not supply keep what they had.
void CheckFloats(const std::string& text, const float (&numbers)[4]) {
    const SendMessageCommandActuator actuator(0, nullptr);
    float values[4] = {-1, -2, -3, -4};
    actuator.ParseFloatArgs(values, 4, text.c_str());
    size_t supplied = 1;
    for (size_t comma = text.find(','); comma != std::string::npos;
         comma = text.find(',', comma + 1))
        supplied++;
    for (size_t i = supplied; i < 4; i++)
        if (values[i] != -float(i + 1))
            __builtin_trap();

    std::string written;
    for (float number : numbers) {
        if (!std::isfinite(number))
            return;
        char form[32];
        snprintf(form, sizeof(form), "%.17g", double(number));
        written += (written.empty() ? "" : ",") + std::string(form);
    }
    actuator.ParseFloatArgs(values, 4, written.c_str());
    if (memcmp(values, numbers, sizeof(values)) != 0)
        __builtin_trap();
}

void CheckPointerArgument(const std::string& text, int32 share, int32 pixels) {
    const MoveMouseToCommandActuator actuator(0, nullptr);
    float percent = 7, count = 7;
    actuator.ParseArg(text.c_str(), percent, count);
    // Without a digit there is no pixel count, though a "nan" or "inf" reads
    // as one that is no number; the move takes care of those.
    if ((text.find('%') == std::string::npos && percent != 7) ||
        (text.find_first_of("0123456789") == std::string::npos && count != 0 &&
         std::isfinite(count)))
        __builtin_trap();

    char forms[2][32];
    snprintf(forms[0], sizeof(forms[0]), "%d%%%+d", share, pixels);
    snprintf(forms[1], sizeof(forms[1]), "%d+%d%%", pixels, share);
    for (const char* form : forms) {
        actuator.ParseArg(form, percent, count);
        if (percent != float(share / 100.0) || count != float(pixels))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, strnlen(bytes, size));
    uint32 numbers[5] = {};
    memcpy(numbers, data, std::min(size, sizeof(numbers)));

    CheckFields(text);
    CheckCodes(numbers[0]);
    float floats[4];
    memcpy(floats, numbers + 1, sizeof(floats));
    CheckFloats(text, floats);
    CheckPointerArgument(text, int32(numbers[1] % 20001) - 10000,
                         int32(numbers[2] % 20001) - 10000);
    return 0;
}
