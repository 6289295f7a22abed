#include <ParseCommandLine.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The words of text, and a check that the vector's shape matches argc.
std::vector<std::string> Split(const std::string& text) {
    int32 argc = -1;
    char** argv = ParseArgvFromString(text.c_str(), argc);
    std::vector<std::string> words;
    for (int32 i = 0; i < argc; i++)
        words.emplace_back(argv[i]);
    EXPECT_EQ(argv[argc], nullptr) << "text: " << text;
    FreeArgv(argv);
    return words;
}

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> words;
};

const SplitCase kSplitCases[] = {
    {"program and document",
     "/boot/apps/StyledEdit /boot/home/a.txt",
     {"/boot/apps/StyledEdit", "/boot/home/a.txt"}},
    {"keyword and words", "*InsertString hi there!", {"*InsertString", "hi", "there!"}},
    {"quotes keep spaces", "*InsertString \"hi  there\"", {"*InsertString", "hi  there"}},
    {"escaped space", "say\\ hello", {"say hello"}},
    {"quotes inside a word", "a\"b c\"d", {"ab cd"}},
    {"escaped quote", "\"a\\\"b\"", {"a\"b"}},
    {"escaped backslash", "a\\\\b", {"a\\b"}},
    {"escaped ordinary byte", "x\\qy", {"xqy"}},
    {"escaped n", "line1\\nline2", {"line1\nline2"}},
    {"escaped t", "a\\tb", {"a\tb"}},
    {"single quote", "it's", {"it's"}},
    {"empty quotes", "\"\" x", {"x"}},
    {"runs of spaces", "  lead  trail  ", {"lead", "trail"}},
    {"open quote", "\"open quote", {"open quote"}},
    {"UTF-8 letter", "caf\xc3\xa9", {"caf\xc3\xa9"}},
    {"UTF-8 path",
     "/home/ana/M\xc3\xbasica/player \xe2\x82\xac",
     {"/home/ana/M\xc3\xbasica/player", "\xe2\x82\xac"}},
    {"nested command",
     "*Multi \"*InsertString \\\"hello world\\\"\" \"/boot/apps/x\"",
     {"*Multi", "*InsertString \"hello world\"", "/boot/apps/x"}},
    {"empty text", "", {}},
    {"separators only", " \x02\x1f ", {}},
    {"lone backslash", "\\", {}},
    {"trailing backslash", "end\\", {"end"}},
    {"marker byte in the text", "a\001b", {"a b"}},
    {"only an escaped space", "\\ ", {" "}},
    {"raw tab and newline stay in words", "a\tb c\nd", {"a\tb", "c\nd"}},
    {"quoted tab becomes a space", "\"a\tb\"", {"a b"}},
    {"escaped tab becomes a space", "a\\\tb", {"a b"}},
    {"control bytes separate", "a\002b\033c\013d", {"a", "b", "c", "d"}},
    {"DEL is a word byte", "a\177b", {"a\177b"}},
};

TEST(ParseCommandLineTest, SplitsTextIntoWords) {
    for (const SplitCase& row : kSplitCases)
        EXPECT_EQ(Split(row.text), row.words) << row.name;
}

TEST(ParseCommandLineTest, ArgvZeroIsTheFirstWordOfTheSplit) {
    for (const SplitCase& row : kSplitCases) {
        const BString first = ParseArgvZeroFromString(row.text.c_str());
        EXPECT_EQ(std::string(first.String()), row.words.empty() ? "" : row.words[0]) << row.name;
    }
}

TEST(ParseCommandLineTest, CloneCopiesEveryWordUpToTheNullEntry) {
    int32 argc = 0;
    char** argv = ParseArgvFromString("one \"two three\" f\xc3\xbcnf", argc);
    char** clone = CloneArgv(argv);
    ASSERT_EQ(argc, 3);
    for (int32 i = 0; i < argc; i++) {
        EXPECT_STREQ(clone[i], argv[i]);
        EXPECT_NE(clone[i], argv[i]);
    }
    EXPECT_EQ(clone[argc], nullptr);
    FreeArgv(argv);
    FreeArgv(clone);

    char** empty = ParseArgvFromString("", argc);
    char** emptyClone = CloneArgv(empty);
    EXPECT_EQ(emptyClone[0], nullptr);
    FreeArgv(empty);
    FreeArgv(emptyClone);
    FreeArgv(nullptr);
}

TEST(ParseCommandLineTest, EscapesInsertBackslashes) {
    struct Row {
        std::string text;
        std::string escaped;
        bool changed;
    };
    const Row rows[] = {
        {"plain", "plain", false},    {"", "", false},
        {"a\\ b", "a\\\\\\ b", true}, {"say \"hi\"", "say\\ \\\"hi\\\"", true},
        {"a\tb", "a\\\tb", true},     {"\\\\", "\\\\\\\\", true},
    };
    for (const Row& row : rows) {
        BString text(row.text.c_str());
        EXPECT_EQ(DoStandardEscapes(text), row.changed) << row.text;
        EXPECT_EQ(std::string(text.String()), row.escaped) << row.text;
    }

    BString text("a-b-c");
    EXPECT_FALSE(EscapeChars(text, '+'));
    EXPECT_EQ(text, "a-b-c");
    EXPECT_TRUE(EscapeChars(text, '-'));
    EXPECT_EQ(text, "a\\-b\\-c");
}

// Random non-empty words of printable ASCII, the characters the escapes are
// about, newlines, DEL and UTF-8 sequences; no tab and no other control
// byte, which the split turns into spaces or separators.
std::vector<std::string> RandomWords(std::mt19937& random, int count) {
    static const std::vector<std::string> kPieces = {
        " ",
        "  ",
        "\\",
        "\"",
        "n",
        "t",
        "'",
        "*",
        "$",
        ";",
        "\n",
        "\x7f",
        "\xc3\xa9",
        "\xc3\xba",
        "\xe2\x82\xac",
        "\xf0\x9f\x98\x80",
        "\\n",
        "\\\"",
    };
    std::uniform_int_distribution<int> lengths(1, 12);
    std::uniform_int_distribution<int> kinds(0, 2);
    std::uniform_int_distribution<int> printable(0x21, 0x7e);
    std::uniform_int_distribution<size_t> pieces(0, kPieces.size() - 1);
    std::vector<std::string> words;
    for (int w = 0; w < count; w++) {
        std::string word;
        for (int length = lengths(random); length > 0; length--) {
            if (kinds(random) == 0)
                word += static_cast<char>(printable(random));
            else
                word += kPieces[pieces(random)];
        }
        words.push_back(word);
    }
    return words;
}

TEST(ParseCommandLineTest, EscapedWordsSplitBackUnchanged) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 2000; round++) {
        const std::vector<std::string> words = RandomWords(random, 1 + round % 4);
        std::string line;
        for (const std::string& word : words) {
            BString escaped(word.c_str());
            DoStandardEscapes(escaped);
            EXPECT_EQ(Split(escaped.String()), std::vector<std::string>{word});
            line += (line.empty() ? "" : " ") + std::string(escaped.String());
        }
        ASSERT_EQ(Split(line), words) << line;
    }
}

} // namespace
