// velnor-message run as a real program on real files.
#include "../input_server/ChildProcess.h"
#include "../support/ProgramRun.h"

#include <Message.h>

#include "../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace {

std::string Tool() {
    return BuiltProgram("velnor-message");
}

using ToolRun = ProgramRun;

ToolRun RunTool(std::vector<std::string> arguments, const std::string& input = "") {
    arguments.insert(arguments.begin(), Tool());
    return RunProgram(arguments, input);
}

class MessageTool : public ::testing::Test {
protected:
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static BMessage Settings() {
        BMessage settings('Stng');
        BMessage entry('Hkey');
        entry.AddInt32("key", 0x3c);
        entry.AddString("command", "*Beep");
        settings.AddMessage("entry", &entry);
        settings.AddFloat("scale", 0.5f);
        return settings;
    }

    static void Store(const std::string& path, const BMessage& message) {
        std::string bytes(static_cast<size_t>(message.FlattenedSize()), '\0');
        ASSERT_EQ(message.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static BMessage Load(const std::string& path) {
        std::string bytes = Contents(path);
        BMessage message;
        EXPECT_EQ(message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
        return message;
    }

    TemporaryFolder fFolder{"message-test"};
};

TEST_F(MessageTool, PrintThenWriteGivesTheSameMessage) {
    std::string original = fFolder.Path("settings");
    Store(original, Settings());
    ToolRun printed = RunTool({"print", original});
    ASSERT_EQ(printed.status, 0) << printed.errors;
    EXPECT_NE(printed.output.find("\"what\": \"Stng\""), std::string::npos) << printed.output;

    std::string copy = fFolder.Path("copy");
    ToolRun written = RunTool({"write", copy}, printed.output);
    ASSERT_EQ(written.status, 0) << written.errors;
    EXPECT_EQ(Load(copy), Settings());
    EXPECT_EQ(Contents(copy), Contents(original));

    ToolRun dumped = RunTool({"dump", copy});
    ASSERT_EQ(dumped.status, 0) << dumped.errors;
    EXPECT_NE(dumped.output.find("command"), std::string::npos) << dumped.output;
    EXPECT_NE(dumped.output.find("*Beep"), std::string::npos) << dumped.output;
}

TEST_F(MessageTool, CompactPrintShowsOneBindingALineAndWritesBack) {
    BMessage settings = Settings();
    BMessage second('Hkey');
    second.AddInt32("key", 0x26);
    settings.AddMessage("entry", &second);
    std::string original = fFolder.Path("settings");
    Store(original, settings);
    ToolRun printed = RunTool({"print", "--compact", original});
    ASSERT_EQ(printed.status, 0) << printed.errors;
    std::vector<std::string> lines;
    std::istringstream text(printed.output);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    // The message's start, its "entry" field, a line per entry, the end of
    // the field, "scale", the message's end.
    ASSERT_EQ(lines.size(), 7u) << printed.output;
    EXPECT_NE(lines[2].find("\"*Beep\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[3].find("\"Hkey\""), std::string::npos) << lines[3];

    std::string copy = fFolder.Path("copy");
    ToolRun written = RunTool({"write", copy}, printed.output);
    ASSERT_EQ(written.status, 0) << written.errors;
    EXPECT_EQ(Load(copy), settings);
}

TEST_F(MessageTool, WriteRenamesANewFileOverTheOld) {
    std::string path = fFolder.Path("settings");
    Store(path, Settings());
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    ToolRun written = RunTool({"write", path}, R"({"what": "Stng", "fields": {}})");
    ASSERT_EQ(written.status, 0) << written.errors;
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(Load(path), BMessage('Stng'));
}

TEST_F(MessageTool, BadInputChangesNothing) {
    std::string existing = fFolder.Path("settings");
    Store(existing, Settings());
    std::string garbage = fFolder.Path("garbage");
    std::ofstream(garbage) << "not a message";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string error;
    } cases[] = {
        {{"write", existing},
         "{\"what\": ",
         1,
         "standard input: malformed JSON at line 1, column 10"},
        {{"write", existing},
         R"({"what": 1, "fields": {"x": {"type": "int8", "values": [300]}}})",
         1,
         "field \"x\": value 0"},
        {{"write", fFolder.Path("new")}, "[]", 1, "left as it was"},
        {{"write", fFolder.Path()}, R"({"what": 1})", 1, "not a regular file"},
        {{"print", fFolder.Path("missing")}, "", 1, "cannot read"},
        {{"dump", garbage}, "", 1, "is not a flattened message"},
        {{"show", existing}, "", 2, "unknown command \"show\""},
        {{"\x1b[2J", existing}, "", 2, "unknown command \"\\x1b[2J\""},
        {{"write", existing},
         R"({"what": 1, "\u001b": 2})",
         1,
         "standard input: message: unknown key \"\\x1b\""},
        {{"print"}, "", 2, "Usage:"},
        {{"write"}, "", 2, "write needs a FILE"},
        {{"print", existing, "extra"}, "", 2, "unexpected \"extra\" after the FILE"},
        {{"dump", "--compact", existing}, "", 2, "unknown option \"--compact\" for dump"},
        {{"print", "--compactt", existing}, "", 2, "unknown option \"--compactt\" for print"},
        {{"print", "/dev/null"}, "", 1, "/dev/null is empty, not a flattened message"},
    };
    for (const auto& c : cases) {
        ToolRun run = RunTool(c.arguments, c.input);
        EXPECT_EQ(run.status, c.status) << c.arguments[0] << " " << c.input;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(Load(existing), Settings());
    struct stat info;
    EXPECT_NE(stat(fFolder.Path("new").c_str(), &info), 0);
    auto files = std::distance(std::filesystem::directory_iterator(fFolder.Path()),
                               std::filesystem::directory_iterator());
    EXPECT_EQ(files, 2) << "a temporary file was left behind";
}

// Through the shell, for what a test cannot give a child otherwise: a
// file-size limit, or /dev/zero as standard input.
ToolRun RunToolInShell(const std::string& setup, std::vector<std::string> arguments,
                       const std::string& input = "") {
    arguments.insert(arguments.begin(), {"/bin/sh", "-c", setup + "; exec \"$0\" \"$@\"", Tool()});
    ChildProcess child(arguments);
    child.Write(input);
    int status = child.Finish();
    return ToolRun{status, child.Output(), child.Errors()};
}

TEST_F(MessageTool, AWriteThatCannotFinishLeavesTheOldContentsWhole) {
    std::string existing = fFolder.Path("settings");
    Store(existing, Settings());
    const std::string large = R"({"what": 1, "fields": {"text": {"type": "string", "values": [")" +
                              std::string(4000, 'x') + "\"]}}}";
    const struct {
        const char* setup;
        std::string input;
        const char* error;
    } cases[] = {
        // A limit of 512 bytes: the old file fits, the new one does not.
        {"ulimit -f 1", large, "no room to write"},
        {"exec < /dev/zero", "", "standard input is larger than 256 MiB"},
    };
    for (const auto& c : cases) {
        ToolRun run = RunToolInShell(c.setup, {"write", existing}, c.input);
        EXPECT_EQ(run.status, 1) << c.setup << ": " << run.errors;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("left as it was"), std::string::npos) << run.errors;
        EXPECT_EQ(Load(existing), Settings()) << c.setup;
    }
    auto files = std::distance(std::filesystem::directory_iterator(fFolder.Path()),
                               std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1) << "a temporary file was left behind";
}

TEST_F(MessageTool, Help) {
    ToolRun run = RunTool({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("velnor-message write FILE"), std::string::npos);
}

} // namespace
