// velnor-settings run as a real program on real files.
#include "../support/PrivateDesktop.h"
#include "../support/ProgramRun.h"
#include "../support/TemporaryFolder.h"

#include <Message.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ToolRun = ProgramRun;

ToolRun RunTool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), BuiltProgram("velnor-settings"));
    return RunProgram(arguments);
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ino_t NodeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class SettingsTool : public ::testing::Test {
protected:
    void Write(const std::string& leaf, const std::string& text) {
        std::ofstream(fFolder.Path(leaf), std::ios::binary) << text;
    }

    ToolRun Run(const std::string& command, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {command, "--settings", fSettings});
        return RunTool(arguments);
    }

    TemporaryFolder fFolder{"settings-tool"};
    const std::string fSettings = fFolder.Path("velnor_settings");
};

TEST_F(SettingsTool, AddListRemoveAndApplyWhatListPrinted) {
    ASSERT_EQ(Run("add", {"Tab", "control", "!shift", "=", "*Beep"}).status, 0);
    ToolRun added = Run("add", {"\"Kpd Entr\" any(leftcontrol, rightoption) = *InsertString "
                                "\"two  blanks\" café"});
    ASSERT_EQ(added.status, 0) << added.errors;
    ASSERT_EQ(Run("add", {"F1 always = /usr/bin/true"}).status, 0);

    ToolRun listed = RunTool({"list", fSettings});
    ASSERT_EQ(listed.status, 0) << listed.errors;
    EXPECT_EQ(listed.output, "Tab control !shift = *Beep\n"
                             "\"Kpd Entr\" any(leftcontrol, rightoption) = *InsertString \"two  "
                             "blanks café\"\n"
                             "F1 always = /usr/bin/true\n");

    ASSERT_EQ(Run("remove", {"2"}).status, 0);
    const std::string before = Contents(fSettings);
    ToolRun outOfRange = Run("remove", {"3"});
    EXPECT_EQ(outOfRange.status, 1);
    EXPECT_NE(outOfRange.errors.find("there is no binding 3"), std::string::npos);
    EXPECT_EQ(Contents(fSettings), before);

    // What list prints, apply makes again, byte for byte.
    listed = RunTool({"list", fSettings});
    EXPECT_EQ(listed.output, "Tab control !shift = *Beep\nF1 always = /usr/bin/true\n");
    Write("bindings", listed.output);
    const std::string copy = fFolder.Path("copy");
    ToolRun applied = RunTool({"apply", "--settings", copy, fFolder.Path("bindings")});
    ASSERT_EQ(applied.status, 0) << applied.errors;
    EXPECT_EQ(Contents(copy), Contents(fSettings));
}

TEST_F(SettingsTool, WritesKeepWhatTheFileHoldsBesideTheBindings) {
    BMessage settings('Stng');
    settings.AddString("editor", "another editor's own field");
    BMessage entry;
    entry.AddInt32("key", 0x26);
    settings.AddMessage("spec", &entry);
    std::string bytes(static_cast<size_t>(settings.FlattenedSize()), '\0');
    ASSERT_EQ(settings.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    Write("velnor_settings", bytes);
    Write("bindings", "Tab always = *Beep\n");

    ASSERT_EQ(Run("add", {"q always = *Beep"}).status, 0);
    ASSERT_EQ(Run("remove", {"1"}).status, 0);
    ASSERT_EQ(Run("apply", {fFolder.Path("bindings")}).status, 0);
    BMessage written;
    const std::string contents = Contents(fSettings);
    ASSERT_EQ(written.Unflatten(contents.data(), static_cast<ssize_t>(contents.size())), B_OK);
    EXPECT_EQ(written.what, settings.what);
    const char* editor = nullptr;
    EXPECT_EQ(written.FindString("editor", &editor), B_OK);
    ToolRun listed = RunTool({"list", fSettings});
    EXPECT_EQ(listed.output, "Tab always = *Beep\n");
}

TEST_F(SettingsTool, CheckReportsEveryErrorAndApplyThenWritesNothing) {
    ASSERT_EQ(Run("add", {"Tab always = *Beep"}).status, 0);
    const std::string before = Contents(fSettings);
    const ino_t node = NodeOf(fSettings);
    Write("bindings", "Tab control = *Beep\n"
                      "Tabb control = *Beep\n"
                      "Tab control !ctl = *Beep\n"
                      "Tab control *Beep\n"
                      "Tab shift = *beep\n"
                      "F1 control app = *Beep\n");
    const std::string bindings = fFolder.Path("bindings");
    for (const char* command : {"check", "apply"}) {
        SCOPED_TRACE(command);
        ToolRun run = command == std::string("check") ? RunTool({command, bindings})
                                                      : Run(command, {bindings});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, bindings +
                                  ":2:1: error: unknown key name \"Tabb\" (docs/key-names.md "
                                  "lists the names; quote a name with a blank, such as "
                                  "\"Kpd Entr\")\n" +
                                  bindings +
                                  ":3:14: error: unknown modifier \"ctl\" (shift, "
                                  "control, command or alt, option or win, menu, "
                                  "capslock, scrolllock, numlock, a side such as "
                                  "leftcontrol, or bits such as 0x10000)\n" +
                                  bindings +
                                  ":4:13: error: expected \"=\" and the command after "
                                  "the condition (such as \"= *Beep\")\n" +
                                  bindings +
                                  ":5:13: warning: \"*beep\" is no command keyword, so "
                                  "this command beeps (did you mean \"*Beep\"? keywords "
                                  "are compared with case)\n" +
                                  bindings +
                                  ":6:12: error: \"app\" takes \"=NAME\" or \"!=NAME\" "
                                  "right after it, such as app=firefox\n" +
                                  "velnor-settings: " + bindings + " has errors" +
                                  (command == std::string("apply") ? "; nothing is written" : "") +
                                  "\n");
    }
    EXPECT_EQ(Contents(fSettings), before);
    EXPECT_EQ(NodeOf(fSettings), node);

    // Warnings alone do not stop it; check says there were some.
    Write("bindings", "Tab shift = *beep\n");
    ToolRun checked = RunTool({"check", bindings});
    EXPECT_EQ(checked.status, 3) << checked.errors;
    EXPECT_EQ(checked.output, bindings + ": 1 binding, no errors, 1 warning\n");
    ToolRun applied = Run("apply", {bindings});
    EXPECT_EQ(applied.status, 0) << applied.errors;
    EXPECT_NE(Contents(fSettings), before);
}

// What the keys would launch is looked at as the add-on will look: on this
// desktop's PATH, home folder and MIME associations.
TEST_F(SettingsTool, CheckWarnsOfLaunchesThatWouldFailAndTellsWarningsFromErrors) {
    PrivateDesktop desktop;
    std::filesystem::create_directories(desktop.Path("home/bin"));
    std::filesystem::create_symlink("/bin/true", desktop.Path("home/bin/tool"));
    desktop.Write("home/notes.txt", "no type, no application");
    desktop.Write("home/letter.vtest", "opens with the recorder");
    const std::string nowhere = desktop.Path("nowhere");
    Write("bindings", "F1 always = true\n"
                      "F2 always = ~/bin/tool --flag\n"
                      "F3 always = ~/letter.vtest\n"
                      "F4 always = *LaunchHandler " +
                          std::string(PrivateDesktop::kDocumentType) +
                          "\n"
                          "F5 always = velnor-no-such-program\n"
                          "F6 control =\n"
                          "F7 always = ~/notes.txt\n"
                          "F8 always = *LaunchHandler text/x-velnor-nothing\n"
                          "F9 always = *Multi \"*Beep\" \"" +
                          nowhere + " x\" *LaunchHandler\n");
    const std::string bindings = fFolder.Path("bindings");
    ToolRun checked = RunTool({"check", bindings});
    EXPECT_EQ(checked.status, 3);
    EXPECT_EQ(checked.output, bindings + ": 9 bindings, no errors, 6 warnings\n");
    EXPECT_EQ(checked.errors,
              bindings +
                  ":5:13: warning: \"velnor-no-such-program\" is not found (as a path, from ~ "
                  "or on PATH), so the key shows \"Can't launch velnor-no-such-program, no such "
                  "file exists.\" until it is there\n" +
                  bindings +
                  ":6:13: warning: the command is empty, so the key shows \"You didn't specify a "
                  "command for this hotkey.\"\n" +
                  bindings +
                  ":7:13: warning: \"~/notes.txt\" is not executable and no application opens "
                  "its type, so the key starts nothing\n" +
                  bindings +
                  ":8:13: warning: no application opens the MIME type \"text/x-velnor-nothing\" "
                  "(no mimeapps.list names one), so the key shows \"Can't launch handler for "
                  "text/x-velnor-nothing, no such MIME type exists.\"\n" +
                  bindings + ":9:13: warning: \"" + nowhere +
                  "\" is not found (as a path, from ~ or on PATH), so the key shows \"Can't "
                  "launch " +
                  nowhere + ", no such file exists.\" until it is there\n" + bindings +
                  ":9:13: warning: *LaunchHandler has no MIME type, so the key shows \"Can't "
                  "launch handler for , no such MIME type exists.\"\n");

    // An error among the warnings is an error; the clean lines alone are clean.
    Write("bindings", "F1 always = velnor-no-such-program\nTabb always = *Beep\n");
    EXPECT_EQ(RunTool({"check", bindings}).status, 1);
    Write("bindings", "F1 always = true\nF2 always = ~/bin/tool\n");
    ToolRun clean = RunTool({"check", bindings});
    EXPECT_EQ(clean.status, 0) << clean.errors;
    EXPECT_EQ(clean.errors, "");
}

// Characters the keyboard layout has no key for are a warning, of the layout
// the key map follows: € is AltGr+e on a French keyboard, 👍 on none.
TEST_F(SettingsTool, CheckWarnsOfCharactersTheLayoutCannotType) {
    Write("bindings", "F1 always = *InsertString A\u00e9\U0001f44d\u00e9\n"
                      "F2 always = *InsertString plain $$0x41$$ text\n"
                      "F3 always = *Multi \"*InsertString \u20ac\" /usr/bin/true\n");
    const std::string bindings = fFolder.Path("bindings");
    ToolRun us = RunTool({"check", bindings});
    EXPECT_EQ(us.status, 3);
    EXPECT_EQ(us.output, bindings + ": 3 bindings, no errors, 2 warnings\n");
    const std::string advice = ": an X11 desktop gets them all the same, elsewhere they take the "
                               "input method's Unicode entry (input_server --unicode-entry) or "
                               "are left out (docs/typing.md)\n";
    EXPECT_EQ(us.errors, bindings +
                             ":1:13: warning: no key of the keyboard layout us types \"\u00e9\" "
                             "(U+00E9), \"\U0001f44d\" (U+1F44D)" +
                             advice + bindings +
                             ":3:13: warning: no key of the keyboard layout us types \"\u20ac\" "
                             "(U+20AC)" +
                             advice);

    setenv("XKB_DEFAULT_LAYOUT", "fr", 1);
    ToolRun fr = RunTool({"check", bindings});
    setenv("XKB_DEFAULT_LAYOUT", "us", 1);
    EXPECT_EQ(fr.status, 3);
    EXPECT_EQ(fr.errors, bindings +
                             ":1:13: warning: no key of the keyboard layout fr types "
                             "\"\U0001f44d\" (U+1F44D)" +
                             advice);
}

// "-" and a pipe's path read the text another program writes.
TEST_F(SettingsTool, ABindingsTextComesFromStandardInputOrAPipe) {
    for (const std::string file : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(file);
        ToolRun checked = RunProgram({BuiltProgram("velnor-settings"), "check", file},
                                     "F1 control = *Beep\nTabb always = *Beep\n");
        EXPECT_EQ(checked.status, 1);
        const std::string shown = file == "-" ? "<stdin>" : file;
        EXPECT_EQ(checked.errors.rfind(shown + ":2:1: error: unknown key name \"Tabb\"", 0), 0u)
            << checked.errors;
        ToolRun applied =
            RunProgram({BuiltProgram("velnor-settings"), "apply", "--settings", fSettings, file},
                       "F" + std::string(file == "-" ? "1" : "2") + " control = *Beep\n");
        EXPECT_EQ(applied.status, 0) << applied.errors;
        EXPECT_EQ(RunTool({"list", fSettings}).output,
                  "F" + std::string(file == "-" ? "1" : "2") + " control = *Beep\n");
    }
}

TEST_F(SettingsTool, UsageAndFailuresAreNamedAndChangeNothing) {
    Write("garbage", "not a settings file");
    Write("velnor_settings", "not a settings file either");
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* error;
    } cases[] = {
        {{}, 2, "Usage: velnor-settings list"},
        {{"show"}, 2, "unknown command \"show\""},
        {{"check"}, 2, "check takes one FILE"},
        {{"check", fFolder.Path("missing")}, 1, "missing: there is no such file"},
        {{"list", fFolder.Path("garbage")}, 1, "is not a settings file"},
        {{"list", fFolder.Path()}, 1, "cannot read"},
        // No file yet is no bindings yet: nothing listed, and a hint.
        {{"list", fFolder.Path("missing")}, 0, "no settings file at"},
        {{"remove", "--settings", fFolder.Path("missing"), "1"}, 1, "no settings file"},
        {{"add", "--settings"}, 2, "--settings needs a PATH"},
        {{"add", "--settings", fSettings, "Tab always = *Beep"}, 1, "is not a settings file"},
        {{"add", "--settings", fSettings, "Tab"}, 1, "binding:1:4: error:"},
        {{"remove", "--settings", fSettings, "first"}, 2, "not \"first\""},
        {{"remove", "--settings", fSettings, "0"}, 2, "counted from 1"},
        {{"list", "a", "b"}, 2, "list takes one FILE at most"},
        {{"apps", "--all"}, 2, "apps takes --follow at most"},
    };
    for (const auto& c : cases) {
        ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, c.status) << testing::PrintToString(c.arguments);
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(Contents(fSettings), "not a settings file either");
}

// One bit flipped in the type code of the entries' field: the file still
// unflattens, but as a message without a binding.
TEST_F(SettingsTool, ADamagedFileIsRefusedAndOnlyApplyReplacesIt) {
    for (const char* binding : {"Tab control = *Beep", "F1 control = *Beep", "F2 shift = *Beep"})
        ASSERT_EQ(Run("add", {binding}).status, 0);
    std::string bytes = Contents(fSettings);
    const size_t name = bytes.find(std::string("\x04spec", 5));
    ASSERT_NE(name, std::string::npos);
    bytes[name - 5] = char(bytes[name - 5] ^ 0x01);
    Write("velnor_settings", bytes);

    const struct {
        const char* command;
        std::vector<std::string> arguments;
    } refused[] = {
        {"list", {}},
        {"add", {"F3 control = *Beep"}},
        {"remove", {"1"}},
    };
    for (const auto& c : refused) {
        ToolRun run = c.command == std::string("list") ? RunTool({"list", fSettings})
                                                       : Run(c.command, c.arguments);
        EXPECT_EQ(run.status, 1) << c.command;
        EXPECT_NE(run.errors.find("is damaged"), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(Contents(fSettings), bytes) << c.command;
    }

    Write("bindings", "F4 control = *Beep\n");
    ToolRun applied = Run("apply", {fFolder.Path("bindings")});
    EXPECT_EQ(applied.status, 0) << applied.errors;
    EXPECT_NE(applied.errors.find("is damaged"), std::string::npos) << applied.errors;
    EXPECT_NE(applied.errors.find("it is replaced whole"), std::string::npos) << applied.errors;
    EXPECT_EQ(RunTool({"list", fSettings}).output, "F4 control = *Beep\n");
}

// A settings path in a shared sticky folder, where another user planted a
// link to a file of ours: neither tool writes through it, and a link of our
// own is followed only where no stranger may change it.
TEST_F(SettingsTool, NoWriterFollowsALinkAStrangerMadeOrCouldChange) {
    ASSERT_EQ(Run("add", {"Tab control = *Beep"}).status, 0);
    const std::string victim = fSettings;
    const std::string before = Contents(victim);
    Write("bindings", "F1 control = *Beep\n");
    const std::string json = "{\"what\":\"abcd\",\"fields\":{}}";

    const struct {
        const char* name;
        mode_t folderMode;
        bool stranger; // the link belongs to uid 65534
        bool followed;
    } cases[] = {
        {"a stranger's link in a sticky folder", 01777, true, false},
        {"our link in a folder others may write to", 0777, false, false},
        {"our link in a sticky folder", 01777, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fFolder.Path("shared"));
        ASSERT_EQ(mkdir(fFolder.Path("shared").c_str(), 0700), 0);
        ASSERT_EQ(chmod(fFolder.Path("shared").c_str(), c.folderMode), 0);
        const std::string link = fFolder.Path("shared/velnor_settings");
        ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
        if (c.stranger && lchown(link.c_str(), 65534, 65534) != 0)
            GTEST_SKIP() << "needs root, to give the link to uid 65534";

        const std::vector<std::vector<std::string>> writes = {
            {BuiltProgram("velnor-settings"), "apply", "--settings", link,
             fFolder.Path("bindings")},
            {BuiltProgram("velnor-settings"), "add", "--settings", link, "F2 control = *Beep"},
            {BuiltProgram("velnor-settings"), "remove", "--settings", link, "1"},
            {BuiltProgram("velnor-message"), "write", link},
        };
        for (const auto& arguments : writes) {
            ProgramRun run = RunProgram(arguments, arguments.size() == 3 ? json : "");
            if (c.followed) {
                EXPECT_EQ(run.status, 0) << arguments[1] << ": " << run.errors;
                continue;
            }
            EXPECT_EQ(run.status, 1) << arguments[1];
            EXPECT_NE(run.errors.find("the symbolic link " + link), std::string::npos)
                << run.errors;
            EXPECT_EQ(Contents(victim), before) << arguments[1];
        }
        struct stat info;
        EXPECT_EQ(lstat(link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        if (c.followed) {
            EXPECT_NE(Contents(victim), before);
        }
    }
}

// A file size limit stands in for a full disk: the new file cannot be
// written whole, so it never replaces the old one.
TEST_F(SettingsTool, AWriteThatCannotFinishLeavesTheOldFileWhole) {
    ASSERT_EQ(Run("add", {"Tab control = *Beep"}).status, 0);
    const std::string before = Contents(fSettings);
    std::string bindings;
    for (int i = 0; i < 60; i++)
        bindings += "F" + std::to_string(i % 12 + 1) + " control shift = *InsertString line " +
                    std::to_string(i) + " of a long bindings text\n";
    Write("long.bindings", bindings);
    ASSERT_GT(bindings.size(), 512u);
    ProgramRun run = RunProgram({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"",
                                 BuiltProgram("velnor-settings"), "apply", "--settings", fSettings,
                                 fFolder.Path("long.bindings")});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("left as it was"), std::string::npos) << run.errors;
    EXPECT_EQ(Contents(fSettings), before);
    auto files = std::distance(std::filesystem::directory_iterator(fFolder.Path()),
                               std::filesystem::directory_iterator());
    EXPECT_EQ(files, 2) << "a temporary file was left behind";
}

TEST_F(SettingsTool, EveryCommandHasHelp) {
    ToolRun run = RunTool({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("KEY CONDITION = COMMAND"), std::string::npos);
    for (const char* command : {"list", "check", "apply", "add", "remove", "apps"}) {
        run = RunTool({command, "--help"});
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.output.rfind(std::string("Usage: velnor-settings ") + command, 0), 0u)
            << run.output;
    }
}

} // namespace
