#include <PrintableText.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PrintableTextTest, EscapesControlBytesAndWhatWouldMakeThemAmbiguous) {
    using namespace std::string_literals;
    const struct {
        std::string text;
        char quote;
        const char* printable;
    } cases[] = {
        {"plain words, caf\xc3\xa9", '\0', "plain words, caf\xc3\xa9"},
        {"\x1b[31mRED", '\0', "\\x1b[31mRED"},
        {"cut\0short"s, '\0', "cut\\x00short"},
        {"a\nb\rc\td\x7f\x01", '\0', "a\\nb\\rc\\td\\x7f\\x01"},
        {"back\\slash \\x1b", '\0', "back\\\\slash \\\\x1b"},
        {"say \"hi\"", '\0', "say \"hi\""},
        {"say \"hi\"", '"', "say \\\"hi\\\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BPrivate::PrintableText(c.text, c.quote), c.printable) << c.printable;
}

} // namespace
