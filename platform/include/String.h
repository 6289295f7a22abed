// BString: an owned, growable, NUL-terminated byte string.
#pragma once

#include <SupportDefs.h>

#include <string>

class BString {
public:
    BString();
    BString(const char* text); // NULL is the empty string
    BString(const char* text, int32 maxLength);
    BString(const BString& other);
    ~BString();

    BString& operator=(const BString& other);
    BString& operator=(const char* text);

    const char* String() const { return fData.c_str(); }
    int32 Length() const { return static_cast<int32>(fData.size()); }

    BString& operator+=(const BString& other);
    BString& operator+=(const char* text);
    BString& operator+=(char c);
    BString& Append(const char* text);
    BString& Append(const char* text, int32 length);
    BString& Append(char c, int32 count);

    // The byte at index, or 0 outside the string.
    char ByteAt(int32 index) const;
    char operator[](int32 index) const { return ByteAt(index); }

    // Offsets of the first occurrence, -1 when absent.
    int32 FindFirst(char c) const;
    int32 FindFirst(const char* text) const;
    int32 FindFirst(const char* text, int32 fromOffset) const;

    BString& Truncate(int32 newLength);
    BString& ToLower();
    BString& ToUpper();
    // Copies length bytes from fromOffset into into (replacing its content).
    BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;

    bool operator==(const BString& other) const { return fData == other.fData; }
    bool operator!=(const BString& other) const { return fData != other.fData; }
    bool operator==(const char* text) const;
    bool operator<(const BString& other) const { return fData < other.fData; }

private:
    std::string fData;
};
