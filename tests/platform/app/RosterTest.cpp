#include <Roster.h>

#include <Entry.h>
#include <File.h>
#include <Looper.h>
#include <Message.h>
#include <NodeMonitor.h>
#include <Notices.h>

#include "ArgvRecord.h"

#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// A private desktop: HOME and every XDG folder in a temporary folder, with a
// MIME type for *.vtest documents whose handler is the argv-recorder.
class RosterTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* folder : {"/home", "/config", "/data/mime", "/data/applications",
                                   "/system-data/applications", "/docs dir"})
            fs::create_directories(fRoot + folder);
        setenv("HOME", (fRoot + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (fRoot + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (fRoot + "/no-config").c_str(), 1);
        setenv("XDG_DATA_HOME", (fRoot + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (fRoot + "/system-data").c_str(), 1);

        Write("/data/mime/globs2", "# weight:type:glob\n"
                                   "50:application/x-velnor-test:*.vtest\n"
                                   "50:application/x-velnor-orphan:*.orphan\n");
        Write("/config/mimeapps.list",
              "[Added Associations]\n"
              "application/x-velnor-added=recorder.desktop;\n"
              "[Default Applications]\n"
              "application/x-velnor-test=missing.desktop;recorder.desktop;\n");
        Write("/system-data/applications/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\n"
              "Exec=\"" +
                  ArgvRecord::RecorderPath() + "\" --open %f %i 100%%\n");
        Write("/docs dir/my doc.vtest", "document");
        Write("/docs dir/lonely.orphan", "document");
        Write("/docs dir/plain.unknown", "document");
        BPrivate::TakeRecordedNotices();
    }

    void Write(const std::string& relative, const std::string& text) {
        std::ofstream(fRoot + relative) << text;
    }

    // Each launch records into a file of its own.
    std::string NextRecord() {
        const std::string record = fRoot + "/record" + std::to_string(fRecords++);
        setenv("VELNOR_ARGV_RECORD", record.c_str(), 1);
        return record;
    }

    entry_ref RefFor(const std::string& path) {
        entry_ref ref;
        EXPECT_EQ(BEntry(path.c_str()).GetRef(&ref), B_OK) << path;
        return ref;
    }

    // What the launched program received after its argv[0].
    static Args ReceivedArgs(const std::string& record) {
        const auto args = ArgvRecord::WaitFor(record);
        if (!args)
            return {"<nothing started>"};
        return Args(args->begin() + 1, args->end());
    }

    TemporaryFolder fTemporary{"roster"};
    const std::string fRoot = fTemporary.Path();
    int fRecords = 0;
};

TEST_F(RosterTest, ProgramReceivesExactlyItsArguments) {
    const char* args[] = {"two words",   "\"quoted\"", "'single'", "$HOME", "a;b",
                          "back\\slash", "",           "*",        "--flag"};
    const int argc = sizeof(args) / sizeof(args[0]);
    const entry_ref program = RefFor(ArgvRecord::RecorderPath());
    const std::string record = NextRecord();
    team_id team = -1;

    ASSERT_EQ(be_roster->Launch(&program, argc, args, &team), B_OK);
    EXPECT_EQ(ReceivedArgs(record), Args(args, args + argc));
    EXPECT_GT(team, 0);

    const std::vector<BMessage> notices = BPrivate::TakeRecordedNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].what, static_cast<uint32>(B_NOTICE_LAUNCH));
    const char* path = nullptr;
    ASSERT_EQ(notices[0].FindString("path", &path), B_OK);
    EXPECT_EQ(fs::canonical(path), fs::canonical(ArgvRecord::RecorderPath()));
    const char* second = nullptr;
    ASSERT_EQ(notices[0].FindString("args", 1, &second), B_OK);
    EXPECT_STREQ(second, "\"quoted\"");
    int32 pid = 0;
    ASSERT_EQ(notices[0].FindInt32("pid", &pid), B_OK);
    EXPECT_EQ(pid, team);
}

TEST_F(RosterTest, ProgramWithoutArgumentsAndItsChildIsReaped) {
    const entry_ref program = RefFor(ArgvRecord::RecorderPath());
    const std::string record = NextRecord();
    team_id team = -1;
    ASSERT_EQ(be_roster->Launch(&program, nullptr, &team), B_OK);
    EXPECT_EQ(ReceivedArgs(record), Args());

    // A zombie still answers kill(); only a reaped child is gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kill(team, 0) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kill(team, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(RosterTest, DocumentOpensWithItsPreferredApplication) {
    const std::string document = fRoot + "/docs dir/my doc.vtest";
    const entry_ref ref = RefFor(document);

    std::string record = NextRecord();
    ASSERT_EQ(be_roster->Launch(&ref, nullptr, nullptr), B_OK);
    EXPECT_EQ(ReceivedArgs(record), (Args{"--open", document, "100%"}));

    const char* extra[] = {"--line", "7 8"};
    record = NextRecord();
    ASSERT_EQ(be_roster->Launch(&ref, 2, extra, nullptr), B_OK);
    EXPECT_EQ(ReceivedArgs(record), (Args{"--open", document, "100%", "--line", "7 8"}));
}

TEST_F(RosterTest, MimeTypeStartsItsPreferredApplication) {
    std::string record = NextRecord();
    ASSERT_EQ(be_roster->Launch("application/x-velnor-test", nullptr, nullptr), B_OK);
    EXPECT_EQ(ReceivedArgs(record), (Args{"--open", "100%"}));

    // Without a default, an added association serves.
    record = NextRecord();
    ASSERT_EQ(be_roster->Launch("application/x-velnor-added"), B_OK);
    EXPECT_EQ(ReceivedArgs(record), (Args{"--open", "100%"}));
}

TEST_F(RosterTest, AFifoInAnAssociationFilesPlaceDoesNotHangTheLaunch) {
    fs::create_directories(fRoot + "/no-config");
    const std::string fifo = fRoot + "/no-config/mimeapps.list";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::string record = NextRecord();
    auto launch = std::async(std::launch::async,
                             [] { return be_roster->Launch("application/x-velnor-added"); });
    if (launch.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the stuck reader go, so that the test ends as a failure.
        close(open(fifo.c_str(), O_WRONLY));
        FAIL() << "the launch waits for a writer of the FIFO";
    }
    EXPECT_EQ(launch.get(), B_OK);
    EXPECT_EQ(ReceivedArgs(record), (Args{"--open", "100%"}));
}

TEST_F(RosterTest, FailuresStartNothing) {
    entry_ref missing = RefFor(fRoot + "/docs dir/missing");
    const entry_ref orphan = RefFor(fRoot + "/docs dir/lonely.orphan");
    const entry_ref unknown = RefFor(fRoot + "/docs dir/plain.unknown");
    const entry_ref noPath;
    BMessage initial('INIT');
    const entry_ref program = RefFor(ArgvRecord::RecorderPath());
    // Executable by its mode, but nothing the kernel can run.
    Write("/not a program", "neither a script nor a binary");
    chmod((fRoot + "/not a program").c_str(), 0755);
    const entry_ref unrunnable = RefFor(fRoot + "/not a program");

    const struct {
        const char* what;
        status_t status;
        status_t expected;
    } rows[] = {
        {"missing path", be_roster->Launch(&missing, nullptr, nullptr), B_ENTRY_NOT_FOUND},
        {"missing path, args", be_roster->Launch(&missing, 0, nullptr, nullptr), B_ENTRY_NOT_FOUND},
        {"document of a type without handler", be_roster->Launch(&orphan), B_LAUNCH_FAILED},
        {"document of no known type", be_roster->Launch(&unknown), B_LAUNCH_FAILED},
        {"ref without path", be_roster->Launch(&noPath), B_BAD_VALUE},
        {"unknown MIME type", be_roster->Launch("application/x-velnor-none"), B_LAUNCH_FAILED},
        {"empty MIME type", be_roster->Launch(""), B_BAD_VALUE},
        {"NULL MIME type", be_roster->Launch(static_cast<const char*>(nullptr)), B_BAD_VALUE},
        {"initial message", be_roster->Launch(&program, &initial), B_UNSUPPORTED},
        {"program that cannot run", be_roster->Launch(&unrunnable), B_ERROR},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.status, row.expected) << row.what;
    // Nothing started; the two documents are said to have no application.
    std::vector<uint32> notices;
    for (const BMessage& notice : BPrivate::TakeRecordedNotices())
        notices.push_back(notice.what);
    EXPECT_EQ(notices, (std::vector<uint32>{B_NOTICE_NO_APPLICATION, B_NOTICE_NO_APPLICATION}));
}

// What each descriptor of a process names ("/path", "socket:[1234]", ...),
// all of them or only those an exec would keep.
std::map<int, std::string> OpenDescriptors(const std::string& process, bool inheritedOnly) {
    std::map<int, std::string> descriptors;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + process + "/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        if (!inheritedOnly || (fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0)
            descriptors[fd] = fs::read_symlink(entry.path(), error).string();
    }
    return descriptors;
}

TEST_F(RosterTest, LaunchedProgramsGetNoneOfThePlatformsDescriptors) {
    // What this test process was handed by whoever started it may pass on.
    const std::map<int, std::string> handed = OpenDescriptors("self", true);

    // A file, a node watch, a looper and a port each hold descriptors.
    Write("/watched", "data");
    BFile file((fRoot + "/watched").c_str(), B_READ_ONLY);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BLooper* looper = new BLooper;
    looper->Run();
    node_ref node;
    ASSERT_EQ(BEntry((fRoot + "/watched").c_str()).GetNodeRef(&node), B_OK);
    ASSERT_EQ(watch_node(&node, B_WATCH_STAT, looper), B_OK);
    const port_id port = create_port(1, "roster-descriptors");
    ASSERT_GT(port, 0);
    ASSERT_EQ(write_port(port, 1, "x", 1), B_OK);

    const std::string sleeper = fs::canonical("/bin/sleep").string();
    const entry_ref program = RefFor(sleeper);
    const char* args[] = {"30"};
    team_id team = -1;
    ASSERT_EQ(be_roster->Launch(&program, 1, args, &team), B_OK);
    const std::string child = std::to_string(team);

    // Until the exec, the child is still a copy of this process.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code error;
    while (fs::read_symlink("/proc/" + child + "/exe", error) != sleeper &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(fs::read_symlink("/proc/" + child + "/exe", error), sleeper);
    // The child opens descriptors of its own (locale files); a leaked one
    // names what this process has open under the same number.
    const std::map<int, std::string> parent = OpenDescriptors("self", false);
    for (const auto& [fd, name] : OpenDescriptors(child, false)) {
        if (fd <= STDERR_FILENO || handed.count(fd) == 1 || parent.count(fd) == 0)
            continue;
        EXPECT_NE(name, parent.at(fd)) << "descriptor " << fd << " reached the program";
    }
    kill(team, SIGTERM);

    EXPECT_EQ(stop_watching(looper), B_OK);
    looper->Lock();
    looper->Quit();
    delete_port(port);
}

} // namespace
