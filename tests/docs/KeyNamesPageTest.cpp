// docs/key-names.md lists every key with its code and its names. Its table
// is checked row for row against the names the event script and the key
// name tables know, so that neither can change without the page; a failure
// prints the rows the page should have.
#include <KeyInfos.h>
#include <KeyboardState.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A name as a code span that a table shows as written: a backtick needs a
// longer fence, a pipe its escape.
std::string Cell(const std::string& name) {
    std::string escaped;
    for (char c : name) {
        if (c == '|')
            escaped += '\\';
        escaped += c;
    }
    if (name.find('`') != std::string::npos)
        return "`` " + escaped + " ``";
    return "`" + escaped + "`";
}

std::string HexCode(int code) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", code);
    return text;
}

// Code 0 is left out: the key name tables name it, but "no key" is what
// FindKeyCode answers with 0, so no name finds it.
std::vector<std::string> ExpectedRows() {
    InitKeyIndices();
    KeyboardState keyboard;
    std::vector<std::string> rows;
    for (int code = 1; code < 256; ++code) {
        uint8 key = static_cast<uint8>(code);
        std::vector<std::string> scriptNames = keyboard.Names(key);
        const char* tableName = GetKeyName(key);
        if (scriptNames.empty() && tableName == nullptr)
            continue;
        std::string script;
        for (const std::string& name : scriptNames)
            script += (script.empty() ? "" : " ") + Cell(name);
        rows.push_back("| " + HexCode(code) + " | " + std::to_string(code) + " | " +
                       (script.empty() ? "-" : script) + " | " +
                       (tableName == nullptr ? "-" : Cell(tableName)) + " |");
    }
    return rows;
}

std::vector<std::string> PageRows() {
    std::ifstream page(std::string(std::getenv("VELNOR_SOURCE_DIR")) + "/docs/key-names.md");
    EXPECT_TRUE(page.is_open());
    std::vector<std::string> rows;
    for (std::string line; std::getline(page, line);)
        if (line.rfind("| 0x", 0) == 0)
            rows.push_back(line);
    return rows;
}

TEST(KeyNamesPage, ListsEveryKeyWithTheNamesTheTablesKnow) {
    std::vector<std::string> expected = ExpectedRows();
    std::ostringstream table;
    for (const std::string& row : expected)
        table << row << "\n";
    ASSERT_EQ(PageRows(), expected) << "docs/key-names.md should list these rows:\n" << table.str();
}

// A one-character name means the same key to both: the key name tables name
// the main keyboard's "/" by it, and so does a script.
TEST(KeyNamesPage, EveryNameListedFindsItsKeyAndCharactersAgree) {
    InitKeyIndices();
    KeyboardState keyboard;
    for (int code = 1; code < 256; ++code) {
        uint8 key = static_cast<uint8>(code);
        for (const std::string& name : keyboard.Names(key))
            EXPECT_EQ(keyboard.FindKey(name), code) << name;
        const char* name = GetKeyName(key);
        if (name != nullptr) {
            EXPECT_EQ(FindKeyCode(name), key) << name;
            if (std::strlen(name) == 1) {
                EXPECT_EQ(keyboard.FindKey(name), code) << name;
            }
        }
    }
}

} // namespace
