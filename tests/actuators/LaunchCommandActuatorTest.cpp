#include "LaunchActuatorFixture.h"

#include <ParseCommandLine.h>

#include <cstdlib>
#include <filesystem>

namespace {

using Args = std::vector<std::string>;

const char kTitle[] = "Velnor Launcher Error";

class LaunchCommandActuatorTest : public LaunchActuatorFixture {};

Args WordsIn(const BMessage& archive) {
    Args words;
    const char* word = nullptr;
    for (int32 i = 0; archive.FindString("largv", i, &word) == B_OK; i++)
        words.push_back(word);
    return words;
}

TEST_F(LaunchCommandActuatorTest, ArchivesEveryWordInOrderAndIsRebuiltFromThem) {
    const Args words = {ArgvRecord::RecorderPath(), "two words", "\"q\"", "M\xc3\xbasica", "\\"};
    auto actuator = FromWords<LaunchCommandActuator>(words);
    const BMessage archive = ArchiveOf(*actuator);
    const char* className = nullptr;
    ASSERT_EQ(archive.FindString("class", &className), B_OK);
    EXPECT_STREQ(className, "LaunchCommandActuator");
    EXPECT_EQ(WordsIn(archive), words);

    std::unique_ptr<CommandActuator> rebuilt = Instantiate(archive);
    ASSERT_NE(dynamic_cast<LaunchCommandActuator*>(rebuilt.get()), nullptr);
    EXPECT_EQ(ArchiveOf(*rebuilt), archive);

    // Without words there is no "largv" at all, and none comes back.
    const BMessage empty = ArchiveOf(*FromWords<LaunchCommandActuator>({}));
    EXPECT_EQ(empty.CountNames(B_ANY_TYPE), 1);
    EXPECT_EQ(WordsIn(ArchiveOf(*Instantiate(empty))), Args{});

    BMessage renamed = archive;
    renamed.ReplaceString("class", "BeepCommandActuator");
    EXPECT_EQ(LaunchCommandActuator::Instantiate(&renamed), nullptr);
}

TEST_F(LaunchCommandActuatorTest, KeepsTheWordsOfTheVectorWhateverCountComesWithIt) {
    char program[] = "/bin/program";
    char argument[] = "argument";
    char* argv[] = {program, argument, nullptr};
    EXPECT_EQ(WordsIn(ArchiveOf(LaunchCommandActuator(5, argv))), (Args{program, argument}));
    EXPECT_EQ(WordsIn(ArchiveOf(LaunchCommandActuator(0, nullptr))), Args{});
}

TEST_F(LaunchCommandActuatorTest, KeyDownAsksForTheLaunchAndEveryEventIsSwallowed) {
    auto actuator = FromWords<LaunchCommandActuator>({ArgvRecord::RecorderPath()});
    const struct {
        uint32 what;
        bool asks;
    } rows[] = {
        {B_KEY_DOWN, true},
        {B_UNMAPPED_KEY_DOWN, true},
        {B_KEY_UP, false},
        {B_UNMAPPED_KEY_UP, false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SynchronousPhase(*actuator, row.what),
                  row.asks ? reinterpret_cast<void*>(1) : nullptr)
            << row.what;
    }
    // Nothing starts before the asynchronous phase.
    EXPECT_EQ(BPrivate::TakeRecordedNotices().size(), 0u);
}

TEST_F(LaunchCommandActuatorTest, TheAsynchronousPhaseLaunchesWithExactlyTheWords) {
    const std::string record = fDesktop.NextRecord();
    Press(*FromWords<LaunchCommandActuator>({ArgvRecord::RecorderPath(), "a b", "$x;y"}));
    EXPECT_EQ(PrivateDesktop::Received(record), (Args{"a b", "$x;y"}));
    EXPECT_EQ(TakeAlerts(), std::vector<ShownAlert>{});
}

TEST_F(LaunchCommandActuatorTest, ProgramsAreFoundByNameOnPathAndFromHome) {
    std::filesystem::create_directories(fDesktop.Path("home/bin"));
    std::filesystem::create_symlink(ArgvRecord::RecorderPath(), fDesktop.Path("home/bin/tool"));
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", fDesktop.Path("home/bin").c_str(), 1);
    for (const std::string program : {"tool", "~/bin/tool"}) {
        const std::string record = fDesktop.NextRecord();
        Press(*FromWords<LaunchCommandActuator>({program, "hello"}));
        EXPECT_EQ(PrivateDesktop::Received(record), Args{"hello"}) << program;
        EXPECT_EQ(TakeAlerts(), std::vector<ShownAlert>{}) << program;
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(LaunchCommandActuatorTest, NoWordsOrNothingThereShowsItsAlert) {
    // The archive of a command text, as the factory makes it.
    auto fromText = [](const char* text) {
        int32 argc = 0;
        char** argv = ParseArgvFromString(text, argc);
        auto actuator = std::make_unique<LaunchCommandActuator>(argc, argv);
        FreeArgv(argv);
        return actuator;
    };
    const std::string missing = fDesktop.Path("no such program");
    const struct {
        std::unique_ptr<LaunchCommandActuator> actuator;
        std::string text;
    } rows[] = {
        {fromText(""), "You didn't specify a command for this hotkey."},
        {fromText("  "), "You didn't specify a command for this hotkey."},
        {FromWords<LaunchCommandActuator>({missing, "x"}),
         "Can't launch " + missing + ", no such file exists.  Please check your Velnor settings."},
        // Names found nowhere, on PATH or from the home folder.
        {fromText("velnor-no-such-program hello"),
         "Can't launch velnor-no-such-program, no such file exists.  Please check your Velnor "
         "settings."},
        {fromText("~/velnor-missing.txt"),
         "Can't launch ~/velnor-missing.txt, no such file exists.  Please check your Velnor "
         "settings."},
        // A leading space makes the keyword a program name.
        {fromText(" *LaunchHandler text/plain"),
         "Can't launch *LaunchHandler, no such file exists.  Please check your Velnor "
         "settings."},
    };
    for (const auto& row : rows) {
        Press(*row.actuator);
        EXPECT_EQ(TakeAlerts(), (std::vector<ShownAlert>{{kTitle, row.text, {"Okay"}}}));
    }
}

} // namespace
