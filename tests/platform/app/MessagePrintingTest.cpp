#include "MessageFixtures.h"

#include <gtest/gtest.h>

namespace {

std::string Dump(const BMessage& message) {
    testing::internal::CaptureStdout();
    message.PrintToStream();
    return testing::internal::GetCapturedStdout();
}

TEST(MessagePrintingTest, DumpsEveryTypeWithNestedMessagesIndented) {
    const char* expected = R"(BMessage('full') {
    bool = bool(2) { true, false }
    int8 = int8(2) { -8, 127 }
    int16 = int16(2) { -16, 32767 }
    int32 = int32(2) { -32, 2147483647 }
    int64 = int64(2) { -64, 9223372036854775807 }
    float = float(2) { 1.5, -0.1 }
    double = double(2) { 2.25, 0.1 }
    string = string(3) { "plain", "quote \" tab\t nl\n", "" }
    point = BPoint(2) { (1, 2), (-3.5, 4) }
    rect = BRect(1) { (0, 0, 1023, 767) }
    pointer = pointer(1) { 0x1234 }
    messenger = BMessenger(1) { (team 7, port 8, handler -1) }
    bytes = uint8(2) { 1, 255 }
    states = uint8(1) { <00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 01> }
    raw = 'RAWT'(2) { <61 62 63>, <64 65 66> }
    blob = 'blob'(2) { <78>, <> }
    child = BMessage(2) {
        BMessage('chld') {
            depth = int32(1) { 1 }
            grandchild = BMessage(1) {
                BMessage('gran') {
                    leaf = string(1) { "bottom" }
                }
            }
        }
        BMessage(0x00000000) {
        }
    }
}
)";
    EXPECT_EQ(Dump(MessageOfEveryType()), expected);
}

TEST(MessagePrintingTest, UnprintableCodesAndBytesAreEscaped) {
    BMessage m(0x01020304);
    m.AddString("ctl", "\x01\x7f");
    m.AddData("code", 0x00000001, "\x00", 1);
    EXPECT_EQ(Dump(m), "BMessage(0x01020304) {\n"
                       "    ctl = string(1) { \"\\x01\\x7f\" }\n"
                       "    code = 0x00000001(1) { <00> }\n"
                       "}\n");
}

} // namespace
