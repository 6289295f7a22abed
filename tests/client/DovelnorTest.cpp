// dovelnor run as a user runs it: against the real input_server with the
// built add-on and no input event in its script, or against a port of the
// add-on's name that the test itself fills.
#include "AddOnServer.h"
#include "ChildProcess.h"
#include "MapSync.h"
#include "SettingsFiles.h"

#include <KeyCommandMap.h>

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>
#include <MessageJson.h>
#include <Messenger.h>
#include <Notices.h>
#include <OS.h>
#include <RuntimeDirectory.h>
#include <String.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kUsageLine[] = "usage:  dovelnor '*InsertString hi there!'\n";
constexpr char kNoPortLine[] =
    "Error, couldn't find VelnorCatcher port.  Is Velnor 1.26+ installed and running?\n";
constexpr char kReadLine[] = "Error reading data from port!\n";

struct Result {
    int status;
    std::string output;
};

Result Dovelnor(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{DOVELNOR};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess client(argv);
    int status = client.Finish();
    return Result{status, client.Output()};
}

std::string Dump(const BMessage& message) {
    testing::internal::CaptureStdout();
    message.PrintToStream();
    return testing::internal::GetCapturedStdout();
}

// The notices and events of an input server's output, in order.
std::vector<BMessage> MessagesOf(const ChildProcess& server, bool notices) {
    std::vector<BMessage> messages;
    for (const std::string& line : server.OutputLines()) {
        BMessage message;
        bool isNotice = false;
        if (BPrivate::MessageFromLine(line, &message, &isNotice) == B_OK && isNotice == notices)
            messages.push_back(message);
    }
    return messages;
}

size_t CountNotices(const ChildProcess& server, uint32 what) {
    size_t count = 0;
    for (const BMessage& notice : MessagesOf(server, true))
        count += notice.what == what ? 1 : 0;
    return count;
}

// How client i's word shows in a JSON line.
std::string Quoted(int client) {
    return "\"client" + std::to_string(client) + "\"";
}

class DovelnorTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
        WriteSettingsInPlace(home.Path("velnor_settings"), SettingsWith({}));
    }

    TempFolder home;
};

// A port of the add-on's name, made by the test, holding what a row puts in.
using Fill = std::function<void(port_id port)>;

void WriteBytes(port_id port, const std::string& bytes) {
    ASSERT_EQ(write_port(port, 0, bytes.data(), bytes.size()), B_OK);
}

std::string Flat(const BMessage& message) {
    std::string bytes(size_t(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    return bytes;
}

TEST_F(DovelnorTest, EveryFailureBeforeTheRequestsPrintsItsLineAndExitStatus) {
    BMessage noTarget(0);
    noTarget.AddString("target", "not a messenger");
    // A messenger to a looper that is gone: the requests cannot be sent.
    BLooper* gone = new BLooper("gone");
    BMessage goneTarget(0);
    goneTarget.AddMessenger("target", BMessenger(gone, nullptr));
    gone->Run();
    gone->Lock();
    gone->Quit();
    // Longer than the client reads: only the first 2048 bytes arrive, and
    // those alone must be unflattened.
    BMessage tooLong(0);
    tooLong.AddString("padding", std::string(3000, 'x').c_str());
    std::string tooLongBytes = Flat(tooLong);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        Fill fill; // NULL: no port at all
        std::string expected;
        int status;
    };
    const std::vector<Case> cases = {
        {"no argument", {}, nullptr, kUsageLine, 5},
        {"no add-on running", {"*Beep"}, nullptr, kNoPortLine, 10},
        {"another client holds the mailbox", {"*Beep"}, [](port_id) {}, kReadLine, 10},
        {"a mailbox that does not unflatten",
         {"*Beep"},
         [](port_id port) { WriteBytes(port, "no message at all"); },
         "Error parsing BMessage from port!\n" + Dump(BMessage()),
         10},
        {"a mailbox longer than the buffer",
         {"*Beep"},
         [&](port_id port) { WriteBytes(port, tooLongBytes); },
         "Error parsing BMessage from port!\n" + Dump(BMessage()),
         10},
        {"a mailbox without a messenger",
         {"*Beep"},
         [&](port_id port) { WriteBytes(port, Flat(noTarget)); },
         "Couldn't find BMessenger in message!\n" + Dump(noTarget),
         10},
        {"a messenger to nothing",
         {"*Beep"},
         [&](port_id port) { WriteBytes(port, Flat(goneTarget)); },
         "Couldn't send replenish BMessage!\n" + Dump(goneTarget),
         10},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        port_id port = -1;
        if (row.fill) {
            port = create_port(1, VELNOR_CATCHER_PORT_NAME);
            ASSERT_GE(port, 0);
            row.fill(port);
        }
        Result result = Dovelnor(row.arguments);
        EXPECT_EQ(result.output, row.expected);
        EXPECT_EQ(result.status, row.status);
        if (port >= 0)
            delete_port(port);
    }
}

TEST_F(DovelnorTest, AnUnusableRuntimeFolderIsExplainedBeforeItsFailureLine) {
    ASSERT_EQ(mkdir(home.Path("open").c_str(), 0700), 0);
    ASSERT_EQ(chmod(home.Path("open").c_str(), 0777), 0);
    const std::string open = std::filesystem::canonical(home.Path("open")).string();
    const char* saved = getenv("XDG_RUNTIME_DIR");
    const std::string kept = saved != nullptr ? saved : "";
    const struct {
        std::string base;
        const char* why;
    } cases[] = {
        {home.Path("missing/run"), "a folder above it does not exist"},
        {open, "you may not write there, or others may change it"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.base);
        setenv("XDG_RUNTIME_DIR", row.base.c_str(), 1);
        // The input server says, as it starts and as it ends, that nothing
        // reaches its add-on; its keys still work, so its run succeeds.
        ChildProcess server({INPUT_SERVER, "--filter", VELNOR_CATCHER});
        server.Write("tap a\n");
        server.CloseInput();
        EXPECT_EQ(server.Finish(), 0) << server.Errors();
        const std::string said = server.Errors();
        const size_t start = said.find("input_server: no other program can reach the filters");
        EXPECT_NE(start, std::string::npos) << said;
        EXPECT_NE(said.find("input_server: ran without a port other programs could reach", start),
                  std::string::npos)
            << said;
        EXPECT_NE(server.Output().find("_KYD"), std::string::npos);

        ChildProcess client({DOVELNOR, "*Beep"});
        int status = client.Finish();
        const std::string& errors = client.Errors();
        EXPECT_EQ(status, 10);
        EXPECT_EQ(client.Output(), kNoPortLine);
        EXPECT_NE(errors.find("cannot use the runtime folder " + row.base + "/velnor: " + row.why),
                  std::string::npos)
            << errors;
        EXPECT_NE(errors.find("set XDG_RUNTIME_DIR to a folder"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("B_"), std::string::npos) << errors;
    }
    if (saved != nullptr)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

// A process of another user serving a port of the add-on's name (its
// entry and socket put in place as if the folders had let it): the client
// refuses it before it sends anything, and says why.
TEST_F(DovelnorTest, ACommandPortServedByAnotherUserGetsNothing) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of another user";
    ChildProcess impostor({PORT_PEER, "impostor", "-", "65534", VELNOR_CATCHER_PORT_NAME});
    ASSERT_TRUE(impostor.WaitForOutput("\n")) << impostor.Errors();
    if (impostor.Output() == "cannot drop privileges\n")
        GTEST_SKIP() << "root here may not become another user";
    ASSERT_EQ(impostor.Output(), "listening\n");

    ChildProcess client({DOVELNOR, "*InsertString for your eyes only"});
    EXPECT_EQ(client.Finish(), 10);
    EXPECT_EQ(client.Output(), kReadLine);
    EXPECT_NE(client.Errors().find("is not served by process " + std::to_string(impostor.Pid()) +
                                   " of this user"),
              std::string::npos)
        << client.Errors();
    impostor.CloseInput();
    EXPECT_EQ(impostor.Finish(), 0);
    EXPECT_NE(impostor.Output().find("received 0 in "), std::string::npos) << impostor.Output();
    EXPECT_EQ(impostor.Output().find("received 0 in 0"), std::string::npos) << "never reached";
}

TEST_F(DovelnorTest, ACommandRunsAtOnceWithNoInputEventAndNothingIsPrinted) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    Result result = Dovelnor({"*Multi", "*Beep", "*NoSuchKeyword"});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(server->WaitForOutput("BEEP")) << server->Errors();
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    EXPECT_EQ(CountNotices(*server, B_NOTICE_BEEP), 2u);
}

// What a run of the input server delivered, with the times left out so
// that two runs compare, and the text its key-downs typed.
struct Delivered {
    std::vector<BMessage> events;
    std::string typed;
};

Delivered DeliveredBy(const ChildProcess& server) {
    Delivered delivered;
    for (BMessage event : MessagesOf(server, false)) {
        event.RemoveName("when");
        BString bytes;
        if (event.what == B_KEY_DOWN && event.FindString("bytes", &bytes) == B_OK)
            delivered.typed += bytes.String();
        delivered.events.push_back(event);
    }
    return delivered;
}

TEST_F(DovelnorTest, OneArgumentOrSeveralTypeTheSameWithNoInputEvent) {
    const std::vector<std::string> forms[] = {
        {"*InsertString hi there!"},
        {"*InsertString", "", "hi", "there!"},
    };
    std::vector<Delivered> runs;
    for (const std::vector<std::string>& arguments : forms) {
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        Result result = Dovelnor(arguments);
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.status, 0);
        // Once the map has the command, the pointer event that runs it is
        // passed before the next line of the script. Had the marker carried
        // the command instead, the typed events would replace it and it
        // would never come out.
        std::string error;
        ASSERT_TRUE(SyncWithMap(&error)) << error;
        server->Write("event {\"what\": \"MARK\"}\n");
        ASSERT_TRUE(server->WaitForOutput("\"MARK\"")) << server->Output() << server->Errors();
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        runs.push_back(DeliveredBy(*server));
    }
    EXPECT_EQ(runs[0].typed, "hi there!");
    EXPECT_EQ(runs[1].typed, "hi there!");
    EXPECT_TRUE(runs[0].events == runs[1].events);
}

TEST_F(DovelnorTest, KeyNamesInTheTextResolveInTheClientAsInTheAddOn) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    Result result = Dovelnor({"*InsertString $$tab$$"});
    EXPECT_EQ(result.status, 0) << result.output;
    ASSERT_TRUE(server->WaitForOutput("\"_KYU\"")) << server->Output() << server->Errors();
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    // A name the client could not resolve would type a blank instead.
    Delivered delivered = DeliveredBy(*server);
    ASSERT_FALSE(delivered.events.empty());
    int32 key = -1;
    delivered.events.front().FindInt32("key", &key);
    EXPECT_EQ(key, 0x26);
    EXPECT_EQ(delivered.typed, "\t");
}

TEST_F(DovelnorTest, AMultiCommandRunsItsCommandsInOrder) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    Result result =
        Dovelnor({"*Multi \"*InsertString ab\" \"/usr/bin/true launched\" \"*InsertString cd\""});
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.status, 0);
    ASSERT_TRUE(server->WaitForOutput("\"launched\"")) << server->Output() << server->Errors();
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    // Both texts are typed during the one pass of the filter, in order; the
    // launch runs on the executor's thread, so its notice may come first.
    EXPECT_EQ(DeliveredBy(*server).typed, "abcd");
    EXPECT_EQ(CountNotices(*server, B_NOTICE_LAUNCH), 1u);
}

// The launch alerts the add-on shows for commands that lead nowhere, as
// "title: text".
std::vector<std::string> AlertsOf(const ChildProcess& server) {
    std::vector<std::string> alerts;
    for (const BMessage& notice : MessagesOf(server, true)) {
        BString title;
        BString text;
        if (notice.what == B_NOTICE_ALERT && notice.FindString("title", &title) == B_OK &&
            notice.FindString("text", &text) == B_OK)
            alerts.push_back(std::string(title.String()) + ": " + text.String());
    }
    return alerts;
}

TEST_F(DovelnorTest, AnEmptyCommandOrANameFoundNowhereGivesItsAlert) {
    const struct {
        std::string command;
        std::string alert;
    } rows[] = {
        {"", "Velnor Launcher Error: You didn't specify a command for this hotkey."},
        {"velnor-no-such-program hello",
         "Velnor Launcher Error: Can't launch velnor-no-such-program, no such file exists.  "
         "Please check your Velnor settings."},
    };
    for (const auto& row : rows) {
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        Result result = Dovelnor({row.command});
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.status, 0);
        ASSERT_TRUE(server->WaitForOutput("ALRT")) << server->Errors();
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        EXPECT_EQ(AlertsOf(*server), std::vector<std::string>{row.alert}) << row.command;
    }
}

TEST_F(DovelnorTest, AProgramIsFoundByNameOnPathOrFromTheHomeFolder) {
    std::filesystem::create_directories(home.Path("bin"));
    std::filesystem::create_symlink("/bin/true", home.Path("bin/tool"));
    for (const std::string command : {"true by-name", "~/bin/tool from-home"}) {
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        Result result = Dovelnor({command});
        EXPECT_EQ(result.status, 0) << result.output;
        const std::string argument = command.substr(command.find(' ') + 1);
        ASSERT_TRUE(server->WaitForOutput("\"" + argument + "\"")) << server->Errors();
        EXPECT_EQ(server->Finish(), 0) << server->Errors();
        EXPECT_EQ(CountNotices(*server, B_NOTICE_LAUNCH), 1u) << command;
        EXPECT_EQ(AlertsOf(*server), std::vector<std::string>{}) << command;
    }
}

TEST_F(DovelnorTest, AClientKilledHoldingTheMailboxIsSoonFollowedByOneThatSucceeds) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    ChildProcess taker({MAILBOX_TAKER});
    ASSERT_TRUE(taker.WaitForOutput("taken")) << taker.Errors();
    taker.Signal(SIGKILL);
    EXPECT_EQ(taker.Finish(), 128 + SIGKILL);

    // Until the map sees the mailbox is lost, clients fail their read and
    // send nothing.
    Result result{-1, ""};
    for (bigtime_t deadline = system_time() + 30000000;
         result.status != 0 && system_time() < deadline;) {
        result = Dovelnor({"*Beep"});
        if (result.status != 0) {
            EXPECT_EQ(result.output, kReadLine);
        }
    }
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
    ASSERT_TRUE(server->WaitForOutput("BEEP")) << server->Errors();
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    EXPECT_EQ(CountNotices(*server, B_NOTICE_BEEP), 1u);
}

TEST_F(DovelnorTest, TwentyClientsAtOnceEachRunTheirCommandOnceOrFailTheirRead) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    constexpr int kClients = 20;
    std::vector<std::unique_ptr<ChildProcess>> clients;
    for (int i = 0; i < kClients; i++) {
        clients.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{DOVELNOR, "/bin/true", "client" + std::to_string(i)}));
    }
    std::vector<bool> succeeded;
    for (std::unique_ptr<ChildProcess>& client : clients) {
        int status = client->Finish();
        succeeded.push_back(status == 0);
        if (status == 0) {
            EXPECT_EQ(client->Output(), "");
        } else {
            EXPECT_EQ(status, 10);
            EXPECT_EQ(client->Output(), kReadLine);
        }
    }
    EXPECT_GE(std::count(succeeded.begin(), succeeded.end(), true), 18);

    for (int i = 0; i < kClients; i++) {
        if (succeeded[i]) {
            ASSERT_TRUE(server->WaitForOutput(Quoted(i))) << i << server->Errors();
        }
    }
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    for (int i = 0; i < kClients; i++) {
        size_t launches = 0;
        for (const std::string& line : server->OutputLines())
            launches +=
                line.find("LNCH") != std::string::npos && line.find(Quoted(i)) != std::string::npos
                    ? 1
                    : 0;
        EXPECT_EQ(launches, succeeded[i] ? 1u : 0u) << "client " << i;
    }
}

// With few descriptors left the input server either runs or stops with a
// line that says why (the loader's own, when it cannot even open the
// libraries), and the add-on says so when clients cannot reach it; a
// client's command then fails with its line, or runs. A server with no
// descriptor left for a client's connection lets the client wait until its
// read times out.
TEST_F(DovelnorTest, TooFewDescriptorsGiveAClearErrorAndNoCrash) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes need descriptors of their own (to check memory, "
                    "they open pipes), so they report faults that are not there";
#endif
    for (int limit = 4; limit <= 12; limit++) {
        SCOPED_TRACE("descriptors: " + std::to_string(limit));
        ChildProcess server({"/bin/sh", "-c",
                             "ulimit -n " + std::to_string(limit) +
                                 " && exec " INPUT_SERVER " --filter " VELNOR_CATCHER});
        // The script is read once the filters are loaded. A server that
        // could not start may be gone before the line is written.
        signal(SIGPIPE, SIG_IGN);
        try {
            server.Write("event {\"what\": \"MARK\"}\n");
        } catch (const std::runtime_error&) {
        }
        const bool running = server.WaitForOutput("\"MARK\"");
        const bool reachable = running && find_port(VELNOR_CATCHER_PORT_NAME) >= 0;
        if (running) {
            Result result = Dovelnor({"/bin/true", "limited"});
            if (result.status == 0) {
                EXPECT_TRUE(server.WaitForOutput("\"limited\"")) << server.Errors();
            } else if (reachable) {
                // The server had no descriptor left to take the client's
                // connection; the client's read timed out.
                EXPECT_EQ(result.output, kReadLine);
            } else {
                EXPECT_EQ(result.output, kNoPortLine);
            }
        }
        const int status = server.Finish();
        bool toldUnreachable = false;
        bool loaderFailed = false;
        std::istringstream lines(server.Errors());
        for (std::string line; std::getline(lines, line);) {
            toldUnreachable = toldUnreachable || line.rfind("VelnorCatcher: ", 0) == 0;
            loaderFailed = loaderFailed ||
                           line.find("error while loading shared libraries") != std::string::npos;
            EXPECT_TRUE(line.rfind("input_server: ", 0) == 0 || line.rfind("velnor: ", 0) == 0 ||
                        line.rfind("VelnorCatcher: ", 0) == 0 || loaderFailed)
                << line;
        }
        EXPECT_EQ(status, running ? 0 : loaderFailed ? 127 : 1) << server.Errors();
        EXPECT_EQ(running && !reachable, toldUnreachable) << server.Errors();
        for (const std::string& line : server.OutputLines()) {
            BMessage message;
            bool isNotice = false;
            EXPECT_EQ(BPrivate::MessageFromLine(line, &message, &isNotice), B_OK) << line;
        }
    }
}

// Another process of the user floods the add-on's port server; dovelnor
// still gets through, and the server's complaints stay few.
enum class Flood { kConnectAndClose, kHalfSentRequests, kGarbage };

int ConnectTo(const std::string& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof(address.sun_path) - 1);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void RunFlood(Flood kind, const std::string& path, const std::atomic<bool>& stop,
              std::atomic<int>& connections) {
    const std::string garbage(64 * 1024, 'g');
    std::vector<int> held;
    auto renewed = std::chrono::steady_clock::now();
    while (!stop) {
        if (kind == Flood::kHalfSentRequests) {
            // 200 connections, each with the first bytes of a request,
            // closed and opened again every 1.5 seconds.
            if (std::chrono::steady_clock::now() - renewed > std::chrono::milliseconds(1500)) {
                for (int fd : held)
                    close(fd);
                held.clear();
                renewed = std::chrono::steady_clock::now();
            }
            while (held.size() < 200 && !stop) {
                int fd = ConnectTo(path);
                if (fd < 0)
                    break;
                send(fd, "VPrq", 4, MSG_NOSIGNAL);
                held.push_back(fd);
                connections++;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        int fd = ConnectTo(path);
        if (fd < 0)
            continue;
        if (kind == Flood::kGarbage)
            send(fd, garbage.data(), garbage.size(), MSG_NOSIGNAL);
        close(fd);
        connections++;
    }
    for (int fd : held)
        close(fd);
}

TEST_F(DovelnorTest, FloodsFromAnotherProcessOfTheUserLeaveTheCommandPortReachable) {
    const struct {
        const char* name;
        Flood kind;
    } floods[] = {
        {"a connect and close loop", Flood::kConnectAndClose},
        {"200 half-sent requests renewed every 1.5 s", Flood::kHalfSentRequests},
        {"64 KiB of garbage a connection", Flood::kGarbage},
    };
    BString teams;
    ASSERT_EQ(BPrivate::GetRuntimeSubdirectory("teams", &teams), B_OK);
    for (const auto& flood : floods) {
        SCOPED_TRACE(flood.name);
        std::unique_ptr<ChildProcess> server = StartAddOnServer();
        const std::string path =
            std::string(teams.String()) + "/" + std::to_string(server->Pid()) + ".sock";
        std::atomic<bool> stop{false};
        std::atomic<int> connections{0};
        std::thread flooder(RunFlood, flood.kind, path, std::cref(stop), std::ref(connections));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (connections < 200 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_GE(connections, 200);
        for (int client = 0; client < 3; client++) {
            Result result = Dovelnor({"*InsertString", "client" + std::to_string(client)});
            EXPECT_EQ(result.status, 0) << result.output << server->Errors().substr(0, 2000);
        }
        stop = true;
        flooder.join();
        // Queued behind theirs: once it beeps, their letters are out.
        EXPECT_EQ(Dovelnor({"*Beep"}).status, 0);
        EXPECT_TRUE(server->WaitForOutput("BEEP"));
        EXPECT_EQ(server->Finish(), 0);
        std::string typed;
        for (const BMessage& event : MessagesOf(*server, false)) {
            BString bytes;
            if (event.what == B_KEY_DOWN && event.FindString("bytes", &bytes) == B_OK)
                typed += bytes.String();
        }
        EXPECT_EQ(typed, "client0client1client2");
        // At most ten lines a second about dropped clients, and a count.
        const std::string& errors = server->Errors();
        EXPECT_LT(std::count(errors.begin(), errors.end(), '\n'), 400) << errors.substr(0, 2000);
    }
}

TEST_F(DovelnorTest, ACommandTooLargeToSendIsReportedAfterThePortIsReplenished) {
    std::unique_ptr<ChildProcess> server = StartAddOnServer();
    // Each beep's archive is small, but ten thousand exceed what one message
    // to the map may hold.
    std::vector<std::string> arguments{"*Multi"};
    arguments.insert(arguments.end(), 10000, "*Beep");
    Result result = Dovelnor(arguments);

    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    char buffer[2048];
    int32 code;
    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 10000000);
    ASSERT_GT(size, 0);
    BMessage mailbox;
    ASSERT_EQ(mailbox.Unflatten(buffer, size), B_OK);
    EXPECT_EQ(result.output, "Couldn't send doIt BMessage!\n" + Dump(mailbox));
    EXPECT_EQ(result.status, 10);
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    EXPECT_EQ(CountNotices(*server, B_NOTICE_BEEP), 0u);
}

} // namespace
