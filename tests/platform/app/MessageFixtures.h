// Messages shared by the message tests.
#pragma once

#include <Message.h>

#include <cstdint>
#include <string>

// A value of every type a message holds: several values per field, messages
// nested two deep, and raw data of a fixed and of a variable size.
inline BMessage MessageOfEveryType() {
    BMessage grandchild('gran');
    grandchild.AddString("leaf", "bottom");
    BMessage child('chld');
    child.AddInt32("depth", 1);
    child.AddMessage("grandchild", &grandchild);
    BMessage empty;

    BMessage m('full');
    m.AddBool("bool", true);
    m.AddBool("bool", false);
    m.AddInt8("int8", -8);
    m.AddInt8("int8", 127);
    m.AddInt16("int16", -16);
    m.AddInt16("int16", 32767);
    m.AddInt32("int32", -32);
    m.AddInt32("int32", INT32_MAX);
    m.AddInt64("int64", -64);
    m.AddInt64("int64", INT64_MAX);
    m.AddFloat("float", 1.5f);
    m.AddFloat("float", -0.1f);
    m.AddDouble("double", 2.25);
    m.AddDouble("double", 0.1);
    m.AddString("string", "plain");
    m.AddString("string", "quote \" tab\t nl\n");
    m.AddString("string", "");
    m.AddPoint("point", BPoint(1, 2));
    m.AddPoint("point", BPoint(-3.5f, 4));
    m.AddRect("rect", BRect(0, 0, 1023, 767));
    m.AddPointer("pointer", reinterpret_cast<void*>(uintptr_t(0x1234)));
    // team 7, port 8, handler token -1: three little-endian int32.
    const char messenger[12] = {7, 0, 0, 0, 8, 0, 0, 0, -1, -1, -1, -1};
    m.AddData("messenger", B_MESSENGER_TYPE, messenger, sizeof(messenger));
    m.AddData("bytes", B_UINT8_TYPE, "\x01", 1);
    m.AddData("bytes", B_UINT8_TYPE, "\xff", 1);
    // Like the key-state bitmap of a key event: one 16-byte uint8 value.
    m.AddData("states", B_UINT8_TYPE, "\0\0\0\0\0\0\0\x08\0\0\0\0\0\0\0\x01", 16);
    m.AddData("raw", B_RAW_TYPE, "abc", 3, true, 2);
    m.AddData("raw", B_RAW_TYPE, "def", 3);
    m.AddData("blob", 'blob', "x", 1, false);
    m.AddData("blob", 'blob', "", 0, false);
    m.AddMessage("child", &child);
    m.AddMessage("child", &empty);
    return m;
}

inline std::string Flattened(const BMessage& message) {
    std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
    message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size()));
    return bytes;
}
