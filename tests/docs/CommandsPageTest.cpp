// docs/commands.md shows, for each example command text, the archive that
// the text stands for. Each is checked against the archive the factory
// makes of that text, so that the page cannot drift from the commands.
#include <CommandActuators.h>
#include <KeyInfos.h>
#include <MessageJson.h>

#include <Message.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Example {
    std::string command;
    std::string json;
};

// The sections whose examples are checked: a section joins once the
// factory makes every command it shows.
const std::vector<std::string> kCheckedSections = {"## Typing", "## Keys that stand for others",
                                                   "## Tap or hold"};

// In the checked sections, "Example: `TEXT`", the text's code span possibly
// running over several lines, and the first JSON block after it.
std::vector<Example> PageExamples() {
    std::ifstream page(std::string(std::getenv("VELNOR_SOURCE_DIR")) + "/docs/commands.md");
    EXPECT_TRUE(page.is_open());
    std::vector<std::string> lines;
    for (std::string line; std::getline(page, line);)
        lines.push_back(line);

    constexpr char kMarker[] = "Example: `";
    std::vector<Example> examples;
    bool checked = false;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("## ", 0) == 0) {
            checked = std::find(kCheckedSections.begin(), kCheckedSections.end(), lines[i]) !=
                      kCheckedSections.end();
        }
        size_t start = lines[i].find(kMarker);
        if (!checked || start == std::string::npos)
            continue;
        std::string text = lines[i].substr(start + sizeof kMarker - 1);
        while (text.find('`') == std::string::npos && i + 1 < lines.size())
            text += " " + lines[++i];
        Example example{text.substr(0, text.find('`')), ""};
        while (i + 1 < lines.size() && lines[i] != "```json")
            i++;
        while (++i < lines.size() && lines[i] != "```")
            example.json += lines[i] + "\n";
        examples.push_back(example);
    }
    return examples;
}

TEST(CommandsPage, ExamplesShowTheArchivesOfTheirCommandTexts) {
    InitKeyIndices();
    RegisterCommandActuators();
    const std::vector<Example> examples = PageExamples();
    EXPECT_FALSE(examples.empty());
    for (const Example& example : examples) {
        SCOPED_TRACE(example.command);
        BMessage shown;
        std::string error;
        ASSERT_EQ(BPrivate::MessageFromJson(example.json, &shown, &error), B_OK) << error;
        std::unique_ptr<CommandActuator> actuator(CreateCommandActuator(example.command.c_str()));
        BMessage archive;
        ASSERT_EQ(actuator->Archive(&archive, true), B_OK);
        EXPECT_EQ(BPrivate::MessageToJson(archive), BPrivate::MessageToJson(shown));
    }
}

} // namespace
