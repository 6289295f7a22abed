#include <String.h>

#include <algorithm>
#include <cctype>
#include <cstring>

BString::BString() = default;

BString::BString(const char* text) : fData(text != nullptr ? text : "") {}

BString::BString(const char* text, int32 maxLength) {
    if (text != nullptr && maxLength > 0)
        fData.assign(text, strnlen(text, static_cast<size_t>(maxLength)));
}

BString::BString(const BString& other) = default;

BString::~BString() = default;

BString& BString::operator=(const BString& other) = default;

BString& BString::operator=(const char* text) {
    fData = text != nullptr ? text : "";
    return *this;
}

BString& BString::operator+=(const BString& other) {
    fData += other.fData;
    return *this;
}

BString& BString::operator+=(const char* text) {
    return Append(text);
}

BString& BString::operator+=(char c) {
    fData.push_back(c);
    return *this;
}

BString& BString::Append(const char* text) {
    if (text != nullptr)
        fData += text;
    return *this;
}

BString& BString::Append(const char* text, int32 length) {
    if (text != nullptr && length > 0)
        fData.append(text, strnlen(text, static_cast<size_t>(length)));
    return *this;
}

BString& BString::Append(char c, int32 count) {
    if (count > 0)
        fData.append(static_cast<size_t>(count), c);
    return *this;
}

char BString::ByteAt(int32 index) const {
    if (index < 0 || index >= Length())
        return 0;
    return fData[static_cast<size_t>(index)];
}

int32 BString::FindFirst(char c) const {
    size_t found = fData.find(c);
    return found == std::string::npos ? -1 : static_cast<int32>(found);
}

int32 BString::FindFirst(const char* text) const {
    return FindFirst(text, 0);
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const {
    if (text == nullptr || fromOffset < 0 || fromOffset > Length())
        return -1;
    size_t found = fData.find(text, static_cast<size_t>(fromOffset));
    return found == std::string::npos ? -1 : static_cast<int32>(found);
}

BString& BString::Truncate(int32 newLength) {
    if (newLength < 0)
        newLength = 0;
    if (newLength < Length())
        fData.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::ToLower() {
    std::transform(fData.begin(), fData.end(), fData.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return *this;
}

BString& BString::ToUpper() {
    std::transform(fData.begin(), fData.end(), fData.begin(), [](char c) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    });
    return *this;
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const {
    if (&into == this) {
        BString copy(*this);
        return copy.CopyInto(into, fromOffset, length);
    }
    into.fData.clear();
    if (fromOffset >= 0 && fromOffset < Length() && length > 0)
        into.fData = fData.substr(static_cast<size_t>(fromOffset), static_cast<size_t>(length));
    return into;
}

bool BString::operator==(const char* text) const {
    return fData == (text != nullptr ? text : "");
}
