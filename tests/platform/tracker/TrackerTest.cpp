#include <Roster.h>

#include <BootPaths.h>
#include <Entry.h>
#include <Message.h>
#include <MessageJson.h>
#include <Notices.h>

#include "../app/ArgvRecord.h"

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct TrackerRun {
    int status = -1;
    std::string output;
};

// Runs the folder viewer to its end and takes its standard output.
TrackerRun RunTracker(const std::vector<std::string>& args) {
    const std::string program = BPrivate::MapBootPath("/boot/beos/system/Tracker");
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    TrackerRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error == 0) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(out[0], buffer, sizeof(buffer))) > 0)
            run.output.append(buffer, static_cast<size_t>(count));
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(out[0]);
    return run;
}

std::string FolderLine(const std::string& path) {
    BMessage notice(B_NOTICE_FOLDER_SHOWN);
    notice.AddString("path", path.c_str());
    return BPrivate::NoticeLine(notice) + "\n";
}

// A desktop whose file manager opener (xdg-open) is the argv-recorder.
class TrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fFolder = fRoot + "/a \"folder\"; $x";
        fs::create_directory(fFolder);
        fs::create_directory(fRoot + "/bin");
        fs::create_symlink(ArgvRecord::RecorderPath(), fRoot + "/bin/xdg-open");
        const char* path = std::getenv("PATH");
        setenv("PATH", (fRoot + "/bin:" + (path != nullptr ? path : "")).c_str(), 1);
        fRecord = fRoot + "/record";
        setenv("VELNOR_ARGV_RECORD", fRecord.c_str(), 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        BPrivate::TakeRecordedNotices();
    }

    TemporaryFolder fTemporary{"folder"};
    const std::string fRoot = fTemporary.Path();
    std::string fFolder;
    std::string fRecord;
};

TEST_F(TrackerTest, ViewerReportsTheFolderAndOpensItOnADesktop) {
    setenv("DISPLAY", ":99", 1);
    const TrackerRun run = RunTracker({fFolder});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FolderLine(fFolder));

    const auto opened = ArgvRecord::WaitFor(fRecord);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(std::vector<std::string>(opened->begin() + 1, opened->end()),
              std::vector<std::string>{fFolder});
}

TEST_F(TrackerTest, ViewerWithoutADesktopOnlyReports) {
    // Relative and dash-led: reported as given, opened by absolute path.
    ASSERT_EQ(chdir(fRoot.c_str()), 0);
    fs::create_directory(fRoot + "/-dash");
    const TrackerRun run = RunTracker({"-dash"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FolderLine("-dash"));
    EXPECT_FALSE(ArgvRecord::WaitFor(fRecord, std::chrono::milliseconds(300)).has_value());
}

TEST_F(TrackerTest, ViewerTakesAPlatformPath) {
    setenv("DISPLAY", ":99", 1);
    setenv("HOME", fRoot.c_str(), 1);
    const std::string platformPath = "/boot/home" + fFolder.substr(fRoot.size());
    const TrackerRun run = RunTracker({platformPath});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, FolderLine(platformPath));

    const auto opened = ArgvRecord::WaitFor(fRecord);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(std::vector<std::string>(opened->begin() + 1, opened->end()),
              std::vector<std::string>{fFolder});
}

TEST_F(TrackerTest, ViewerRefusesWhatIsNotAFolder) {
    setenv("DISPLAY", ":99", 1);
    const std::string missing = fRoot + "/missing";
    const TrackerRun run = RunTracker({missing});
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(run.output, FolderLine(missing));
    EXPECT_EQ(RunTracker({}).status, 5);
    EXPECT_EQ(RunTracker({"--help"}).status, 0);
    EXPECT_FALSE(ArgvRecord::WaitFor(fRecord, std::chrono::milliseconds(300)).has_value());
}

TEST_F(TrackerTest, LaunchingAFolderStartsTheViewer) {
    entry_ref ref;
    ASSERT_EQ(BEntry(fFolder.c_str()).GetRef(&ref), B_OK);
    ASSERT_EQ(be_roster->Launch(&ref), B_OK);

    // The viewer's start, then the folder it shows, as notices of this
    // process: the viewer's own line is not needed.
    const std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 2u);
    const char* path = nullptr;
    const char* arg = nullptr;
    ASSERT_EQ(notices[0].FindString("path", &path), B_OK);
    ASSERT_EQ(notices[0].FindString("args", &arg), B_OK);
    EXPECT_EQ(std::string(path), BPrivate::SystemFolder() + "/Tracker");
    EXPECT_EQ(std::string(arg), fFolder);
    BMessage shown(B_NOTICE_FOLDER_SHOWN);
    shown.AddString("path", fFolder.c_str());
    EXPECT_EQ(notices[1], shown);
}

} // namespace
