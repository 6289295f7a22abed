// The readable dump of a message: one line per field with its type, count and
// every value; nested messages follow, indented. The output depends only on
// the message, so tests can compare it.
#include <Message.h>
#include <MessageField.h>
#include <PrintableText.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32 kIndentStep = 4;

__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    if (length > 0) {
        size_t start = out.size();
        out.resize(start + static_cast<size_t>(length) + 1);
        std::vsnprintf(out.data() + start, static_cast<size_t>(length) + 1, format, again);
        out.resize(start + static_cast<size_t>(length));
    }
    va_end(again);
}

// 'abcd' when all four bytes are printable, else hexadecimal.
void AppendCode(std::string& out, uint32 code) {
    char chars[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16),
                     static_cast<char>(code >> 8), static_cast<char>(code)};
    for (char c : chars) {
        if (c < 0x20 || c > 0x7e) {
            AppendFormat(out, "0x%08x", code);
            return;
        }
    }
    out += '\'';
    out.append(chars, 4);
    out += '\'';
}

template <typename T> T Read(std::string_view value, size_t offset = 0) {
    T result;
    std::memcpy(&result, value.data() + offset, sizeof(T));
    return result;
}

// The shortest text that reads back as the same number.
template <typename T> void AppendNumber(std::string& out, T number) {
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), number);
    out.append(text, result.ptr);
}

void AppendQuoted(std::string& out, const char* text) {
    out += '"';
    out += BPrivate::PrintableText(text, '"');
    out += '"';
}

const char* TypeName(type_code type) {
    switch (type) {
    case B_BOOL_TYPE:
        return "bool";
    case B_CHAR_TYPE:
        return "char";
    case B_INT8_TYPE:
        return "int8";
    case B_INT16_TYPE:
        return "int16";
    case B_INT32_TYPE:
        return "int32";
    case B_INT64_TYPE:
        return "int64";
    case B_UINT8_TYPE:
        return "uint8";
    case B_UINT16_TYPE:
        return "uint16";
    case B_UINT32_TYPE:
        return "uint32";
    case B_UINT64_TYPE:
        return "uint64";
    case B_FLOAT_TYPE:
        return "float";
    case B_DOUBLE_TYPE:
        return "double";
    case B_STRING_TYPE:
        return "string";
    case B_POINT_TYPE:
        return "BPoint";
    case B_RECT_TYPE:
        return "BRect";
    case B_POINTER_TYPE:
        return "pointer";
    case B_MESSENGER_TYPE:
        return "BMessenger";
    case B_MESSAGE_TYPE:
        return "BMessage";
    default:
        return nullptr;
    }
}

void AppendHex(std::string& out, std::string_view value) {
    out += '<';
    for (size_t i = 0; i < value.size(); i++)
        AppendFormat(out, i == 0 ? "%02x" : " %02x", static_cast<uint8>(value[i]));
    out += '>';
}

// Raw-byte types print as numbers when a value has the number's size.
template <typename T> void AppendNumberOrHex(std::string& out, std::string_view value) {
    if (value.size() == sizeof(T))
        AppendNumber(out, Read<T>(value));
    else
        AppendHex(out, value);
}

void AppendValue(std::string& out, type_code type, std::string_view value) {
    switch (type) {
    case B_BOOL_TYPE:
        out += value[0] != 0 ? "true" : "false";
        break;
    case B_INT8_TYPE:
        AppendNumber(out, Read<int8>(value));
        break;
    case B_INT16_TYPE:
        AppendNumber(out, Read<int16>(value));
        break;
    case B_INT32_TYPE:
        AppendNumber(out, Read<int32>(value));
        break;
    case B_INT64_TYPE:
        AppendNumber(out, Read<int64>(value));
        break;
    case B_FLOAT_TYPE:
        AppendNumber(out, Read<float>(value));
        break;
    case B_DOUBLE_TYPE:
        AppendNumber(out, Read<double>(value));
        break;
    case B_CHAR_TYPE:
        AppendNumberOrHex<int8>(out, value);
        break;
    case B_UINT8_TYPE:
        AppendNumberOrHex<uint8>(out, value);
        break;
    case B_UINT16_TYPE:
        AppendNumberOrHex<uint16>(out, value);
        break;
    case B_UINT32_TYPE:
        AppendNumberOrHex<uint32>(out, value);
        break;
    case B_UINT64_TYPE:
        AppendNumberOrHex<uint64>(out, value);
        break;
    case B_STRING_TYPE:
        AppendQuoted(out, value.data());
        break;
    case B_POINT_TYPE:
        out += '(';
        AppendNumber(out, Read<float>(value));
        out += ", ";
        AppendNumber(out, Read<float>(value, 4));
        out += ')';
        break;
    case B_RECT_TYPE:
        out += '(';
        for (size_t i = 0; i < 4; i++) {
            if (i > 0)
                out += ", ";
            AppendNumber(out, Read<float>(value, 4 * i));
        }
        out += ')';
        break;
    case B_POINTER_TYPE:
        AppendFormat(out, "0x%llx", Read<unsigned long long>(value));
        break;
    case B_MESSENGER_TYPE:
        AppendFormat(out, "(team %d, port %d, handler %d)", Read<int32>(value),
                     Read<int32>(value, 4), Read<int32>(value, 8));
        break;
    default:
        AppendHex(out, value);
    }
}

} // namespace

void BMessage::AppendDump(std::string& out, int32 indent) const {
    out.append(static_cast<size_t>(indent), ' ');
    out += "BMessage(";
    AppendCode(out, what);
    out += ") {\n";
    for (const Field& field : Fields()) {
        out.append(static_cast<size_t>(indent + kIndentStep), ' ');
        out += field.name;
        out += " = ";
        if (const char* name = TypeName(field.type))
            out += name;
        else
            AppendCode(out, field.type);
        AppendFormat(out, "(%zu) {", field.count);
        if (field.type == B_MESSAGE_TYPE) {
            out += '\n';
            for (size_t i = 0; i < field.count; i++) {
                BMessage nested;
                FindMessage(field.name.c_str(), static_cast<int32>(i), &nested);
                nested.AppendDump(out, indent + 2 * kIndentStep);
            }
            out.append(static_cast<size_t>(indent + kIndentStep), ' ');
        } else {
            for (size_t i = 0; i < field.count; i++) {
                out += i == 0 ? " " : ", ";
                AppendValue(out, field.type, field.Value(i));
            }
            out += ' ';
        }
        out += "}\n";
    }
    out.append(static_cast<size_t>(indent), ' ');
    out += "}\n";
}

void BMessage::PrintToStream() const {
    std::string dump;
    AppendDump(dump, 0);
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    std::fflush(stdout);
}
