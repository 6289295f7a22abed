#include <ParseCommandLine.h>

#include <BootPaths.h>
#include <Message.h>
#include <Notices.h>

#include "../support/PrivateDesktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class LaunchCommandTest : public ::testing::Test {
protected:
    LaunchCommandTest() { BPrivate::TakeRecordedNotices(); }

    static status_t Launch(Args words) {
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        return LaunchCommand(argv.data(), static_cast<int32>(words.size()));
    }

    // The programs started since the last call: path, then arguments.
    static std::vector<Args> Started() {
        std::vector<Args> started;
        for (const BMessage& notice : BPrivate::TakeRecordedNotices()) {
            if (notice.what != B_NOTICE_LAUNCH)
                continue;
            const char* text = nullptr;
            notice.FindString("path", &text);
            Args launch = {fs::canonical(text).string()};
            for (int32 i = 0; notice.FindString("args", i, &text) == B_OK; i++)
                launch.push_back(text);
            started.push_back(launch);
        }
        return started;
    }

    static std::string Viewer() {
        return fs::canonical(BPrivate::SystemFolder() + "/Tracker").string();
    }

    PrivateDesktop fDesktop;
};

TEST_F(LaunchCommandTest, ProgramReceivesExactlyTheWordsAfterTheFirst) {
    const std::string recorder = ArgvRecord::RecorderPath();
    fs::create_symlink(recorder, fDesktop.Path("recorder link"));
    const struct {
        std::string program;
        Args args;
    } rows[] = {
        {recorder, {}},
        {recorder,
         {"two words", "\"quoted\"", "'single'", "$HOME", "a;b", "back\\slash", "M\xc3\xbasica",
          "*", "--flag"}},
        {fDesktop.Path("recorder link"), {"through", "a link"}},
    };
    for (const auto& row : rows) {
        const std::string record = fDesktop.NextRecord();
        Args words = {row.program};
        words.insert(words.end(), row.args.begin(), row.args.end());
        ASSERT_EQ(Launch(words), B_OK) << row.program;
        EXPECT_EQ(PrivateDesktop::Received(record), row.args) << row.program;
    }

    // A relative first word is found from the current folder.
    ASSERT_EQ(chdir(fs::path(recorder).parent_path().c_str()), 0);
    const std::string record = fDesktop.NextRecord();
    ASSERT_EQ(Launch({"./argv-recorder", "relative"}), B_OK);
    EXPECT_EQ(PrivateDesktop::Received(record), Args{"relative"});
}

// A first word that names nothing as it stands is found as a shell finds
// it: "~" from the home folder, a bare name on PATH.
TEST_F(LaunchCommandTest, NamesAreFoundOnPathAndFromTheHomeFolder) {
    const std::string recorder = ArgvRecord::RecorderPath();
    const std::string home = fDesktop.Path("home");
    fs::create_directories(home + "/bin");
    fs::create_symlink(recorder, home + "/bin/tool");
    fs::create_directories(fDesktop.Path("path one"));
    fs::create_directories(fDesktop.Path("path two"));
    // The first folder's "tool" cannot run, so the second's is the one.
    fDesktop.Write("path one/tool", "not a program");
    fs::create_symlink(recorder, fDesktop.Path("path two/tool"));
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (fDesktop.Path("path one") + ":" + fDesktop.Path("path two")).c_str(), 1);
    ASSERT_EQ(chdir(fDesktop.Path("").c_str()), 0);

    const struct {
        Args words;
        Args received;
    } found[] = {
        {{"tool", "on", "path"}, {"on", "path"}},
        {{"~/bin/tool", "from home"}, {"from home"}},
    };
    for (const auto& row : found) {
        const std::string record = fDesktop.NextRecord();
        ASSERT_EQ(Launch(row.words), B_OK) << row.words[0];
        EXPECT_EQ(PrivateDesktop::Received(record), row.received) << row.words[0];
    }
    Started();
    // Paths are never looked up on PATH, nor "~" taken anywhere but at the
    // start.
    for (const std::string word :
         {"./tool", "bin/tool", "~/tool", "~bin/tool", "velnor-no-such-program"}) {
        EXPECT_EQ(Launch({word}), B_ERROR) << word;
        EXPECT_EQ(Started(), std::vector<Args>{}) << word;
    }

    // "~" alone is the home folder, shown by the viewer.
    ASSERT_EQ(Launch({"~"}), B_OK);
    EXPECT_EQ(Started(), (std::vector<Args>{{Viewer(), "/boot/home"}}));

    // What is there as it stands is found as before, ahead of PATH: a
    // program in the current folder called "tool" is that one.
    fs::create_symlink(recorder, fDesktop.Path("tool"));
    const std::string record = fDesktop.NextRecord();
    ASSERT_EQ(Launch({"tool", "here"}), B_OK);
    EXPECT_EQ(PrivateDesktop::Received(record), Args{"here"});
    EXPECT_EQ(Started(), (std::vector<Args>{{recorder, "here"}}));
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(LaunchCommandTest, DocumentOpensWithItsPreferredApplication) {
    const std::string document = fDesktop.Path("my doc.vtest");
    fDesktop.Write("my doc.vtest", "document");

    std::string record = fDesktop.NextRecord();
    ASSERT_EQ(Launch({document}), B_OK);
    EXPECT_EQ(PrivateDesktop::Received(record), (Args{"--open", document}));

    record = fDesktop.NextRecord();
    ASSERT_EQ(Launch({document, "--line", "7 8"}), B_OK);
    EXPECT_EQ(PrivateDesktop::Received(record), (Args{"--open", document, "--line", "7 8"}));
}

// A document that no application opens is still a launch asked for, and
// the platform says nothing opened it.
TEST_F(LaunchCommandTest, ADocumentNoApplicationOpensGivesANotice) {
    fDesktop.Write("data/mime/globs2", std::string("50:") + PrivateDesktop::kDocumentType +
                                           ":*.vtest\n50:text/x-velnor-orphan:*.orphan\n");
    fDesktop.Write("notes.xyz", "no type");
    fDesktop.Write("notes.orphan", "a type without application");
    const struct {
        std::string document;
        std::string type;
    } rows[] = {
        {fDesktop.Path("notes.xyz"), ""},
        {fDesktop.Path("notes.orphan"), "text/x-velnor-orphan"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Launch({row.document}), B_OK) << row.document;
        BMessage expected(B_NOTICE_NO_APPLICATION);
        expected.AddString("path", row.document.c_str());
        expected.AddString("type", row.type.c_str());
        EXPECT_EQ(BPrivate::TakeRecordedNotices(), std::vector<BMessage>{expected}) << row.document;
    }
}

TEST_F(LaunchCommandTest, FolderIsShownByTheViewerWithItsPathAsGiven) {
    const std::string odd = fDesktop.Path("a \"folder\"; $x M\xc3\xbasica");
    fs::create_directory(odd);
    fs::create_symlink(odd, fDesktop.Path("folder link"));
    ASSERT_EQ(chdir(fDesktop.Path("").c_str()), 0);
    for (const std::string& folder :
         {odd, fDesktop.Path("folder link"), std::string("a \"folder\"; $x M\xc3\xbasica"),
          std::string("/boot/home")}) {
        ASSERT_EQ(Launch({folder, "ignored", "words"}), B_OK) << folder;
        // The viewer's start and the folder shown, both as notices here.
        const std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
        ASSERT_EQ(notices.size(), 2u) << folder;
        EXPECT_EQ(notices[0].what, static_cast<uint32>(B_NOTICE_LAUNCH));
        BMessage shown(B_NOTICE_FOLDER_SHOWN);
        shown.AddString("path", folder.c_str());
        EXPECT_EQ(notices[1], shown) << folder;
    }
}

TEST_F(LaunchCommandTest, NothingThereIsAnErrorAndStartsNothing) {
    fs::create_symlink(fDesktop.Path("nowhere"), fDesktop.Path("dangling"));
    for (const std::string& word :
         {fDesktop.Path("missing"), fDesktop.Path("missing folder/program"),
          fDesktop.Path("dangling"), std::string("/boot/home/missing")}) {
        EXPECT_EQ(Launch({word, "argument"}), B_ERROR) << word;
        EXPECT_EQ(Started(), std::vector<Args>{}) << word;
    }
}

} // namespace
