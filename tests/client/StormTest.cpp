// The whole system at once: key and pointer events flow through the real
// input_server and add-on while the settings file is rewritten (in place and
// by rename, whole and damaged), dovelnor clients submit commands side by
// side, and clients that took the mailbox are killed before sending. Nothing
// may crash or leak (the programs run under the build's sanitizers), every
// command of a client that exited 0 runs exactly once, a mailbox that died
// with its holder is back within the add-on's restore time, the keys come
// out as they went in, and every output line parses. VELNOR_STORM=full runs the large size
// documented in docs/reliability.md.
#include "AddOnServer.h"
#include "ChildProcess.h"
#include "MapSync.h"
#include "SettingsFiles.h"

#include <KeyCommandMap.h>
#include <Notices.h>

#include <AppDefs.h>
#include <BitFieldTesters.h>
#include <Message.h>
#include <MessageJson.h>
#include <OS.h>
#include <String.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kReadLine[] = "Error reading data from port!\n";

struct StormSize {
    int rewrites;
    int events;
    int clients;
    int killed;
};

StormSize SizeOfStorm() {
    const char* size = getenv("VELNOR_STORM");
    if (size != nullptr && strcmp(size, "full") == 0)
        return {1000, 1000000, 100, 5};
    return {200, 20000, 40, 3};
}

// The add-on puts a lost mailbox back once the port has stayed empty for a
// second (looking every tenth of a second); the allowance on top is for a
// loaded machine and the sanitizers.
constexpr bigtime_t kMailboxRestore = 1000000;
constexpr bigtime_t kMailboxAllowance = 2000000;

// Bindings on a key the event stream never presses, so every event of the
// stream comes out as it went in.
BMessage SettingsOfRound(int round) {
    BMessage always = ArchiveOf(ConstantFieldTester(true));
    std::string text = "*InsertString round " + std::to_string(round);
    return SettingsWith({HotkeyEntry(0x0d, always, TypingActuator(text.c_str())),
                         HotkeyEntry(0x0c, always, TypingActuator("*InsertString other"))});
}

std::string Flat(const BMessage& message) {
    std::string bytes(size_t(message.FlattenedSize()), '\0');
    EXPECT_EQ(message.Flatten(bytes.data(), ssize_t(bytes.size())), B_OK);
    return bytes;
}

// Round i: whole or cut short, in place or renamed over the file.
void RewriteSettings(const std::string& path, int round) {
    std::string bytes = Flat(SettingsOfRound(round));
    if (round % 3 == 2)
        bytes.resize(bytes.size() / 2);
    if (round % 2 == 0) {
        WriteBytesInPlace(path, bytes);
        return;
    }
    const std::string next = path + ".next";
    WriteBytesInPlace(next, bytes);
    ASSERT_EQ(rename(next.c_str(), path.c_str()), 0);
}

// Kills a client that took the mailbox and answers how long the port then
// stayed without one.
bigtime_t KillAHolderOfTheMailbox() {
    ChildProcess taker({MAILBOX_TAKER});
    if (!taker.WaitForOutput("taken")) {
        ADD_FAILURE() << taker.Errors();
        return 0;
    }
    taker.Signal(SIGKILL);
    EXPECT_EQ(taker.Finish(), 128 + SIGKILL) << taker.Errors();
    const bigtime_t killed = system_time();
    port_id port = find_port(VELNOR_CATCHER_PORT_NAME);
    while (port_count(port) <= 0 && system_time() - killed < 30000000)
        snooze(5000);
    return system_time() - killed;
}

struct ClientResult {
    int status;
    std::string output;
};

std::string Word(int client) {
    return "storm" + std::to_string(client);
}

TEST(StormTest, EventsSettingsAndClientsAtOnceLoseNothing) {
    const StormSize size = SizeOfStorm();
    TempFolder home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    const std::string settingsPath = home.Path("velnor_settings");
    WriteSettingsInPlace(settingsPath, SettingsOfRound(0));

    std::unique_ptr<ChildProcess> server = StartAddOnServer();

    // Letters tapped and pointer moves; the keys sent, in order.
    std::vector<char> tapped;
    std::string script;
    int moves = 0;
    for (int i = 0; int(tapped.size()) * 2 + moves < size.events; i++) {
        if (i % 3 == 2) {
            script += "move " + std::to_string(i % 997) + " " + std::to_string(i % 613) + "\n";
            moves++;
        } else {
            tapped.push_back(char('a' + i % 26));
            script += std::string("tap ") + tapped.back() + "\n";
        }
    }

    std::mutex doneLock;
    std::condition_variable doneChanged;
    bool clientsDone = false;
    std::thread events([&] {
        for (size_t at = 0; at < script.size(); at += 65536)
            server->Write(script.substr(at, 65536));
        std::unique_lock<std::mutex> guard(doneLock);
        doneChanged.wait(guard, [&] { return clientsDone; });
        server->Write("event {\"what\": \"DONE\"}\n");
    });

    std::atomic<bool> stopRewrites{false};
    std::thread rewriter([&] {
        for (int round = 1; round <= size.rewrites && !stopRewrites; round++) {
            RewriteSettings(settingsPath, round);
            snooze(20000);
        }
    });

    std::vector<ClientResult> results(size_t(size.clients));
    bigtime_t longestWithoutMailbox = 0;
    std::thread submitter([&] {
        constexpr int kAtOnce = 10;
        const int killEvery = size.clients / (size.killed + 1);
        for (int first = 0; first < size.clients; first += kAtOnce) {
            std::vector<std::unique_ptr<ChildProcess>> batch;
            for (int i = first; i < std::min(first + kAtOnce, size.clients); i++) {
                batch.push_back(std::make_unique<ChildProcess>(
                    std::vector<std::string>{DOVELNOR, "/bin/true", Word(i)}));
                if (i > 0 && i % killEvery == 0 && i / killEvery <= size.killed) {
                    longestWithoutMailbox =
                        std::max(longestWithoutMailbox, KillAHolderOfTheMailbox());
                }
            }
            for (size_t j = 0; j < batch.size(); j++) {
                int status = batch[j]->Finish();
                results[size_t(first) + j] = {status, batch[j]->Output() + batch[j]->Errors()};
            }
        }
        std::string error;
        EXPECT_TRUE(SyncWithMap(&error)) << error;
        std::lock_guard<std::mutex> guard(doneLock);
        clientsDone = true;
        doneChanged.notify_all();
    });

    // This thread alone reads the server's output while the others run.
    bool done = false;
    for (size_t seen = 0; !done;) {
        done = server->WaitForOutput("\"DONE\"");
        if (!done && server->Output().size() == seen)
            break;
        seen = server->Output().size();
    }
    submitter.join();
    stopRewrites = true;
    rewriter.join();
    events.join();
    ASSERT_TRUE(done) << server->Errors();

    int succeeded = 0;
    for (int i = 0; i < size.clients; i++) {
        const ClientResult& result = results[size_t(i)];
        if (result.status == 0) {
            EXPECT_EQ(result.output, "") << Word(i);
            succeeded++;
            EXPECT_TRUE(server->WaitForOutput("\"" + Word(i) + "\"")) << Word(i);
        } else {
            EXPECT_EQ(result.status, 10) << Word(i) << ": " << result.output;
            EXPECT_EQ(result.output, kReadLine) << Word(i);
        }
    }
    EXPECT_GE(succeeded, size.clients / 2);
    EXPECT_EQ(server->Finish(), 0) << server->Errors();
    EXPECT_LE(longestWithoutMailbox, kMailboxRestore + kMailboxAllowance);

    std::vector<int> launches(size_t(size.clients), 0);
    std::string keys;
    int moved = 0;
    for (const std::string& line : server->OutputLines()) {
        BMessage message;
        bool isNotice = false;
        ASSERT_EQ(BPrivate::MessageFromLine(line, &message, &isNotice), B_OK) << line;
        BString argument;
        if (isNotice && message.what == B_NOTICE_LAUNCH) {
            for (int32 j = 0; message.FindString("args", j, &argument) == B_OK; j++) {
                for (int i = 0; i < size.clients; i++)
                    launches[size_t(i)] += argument == Word(i).c_str() ? 1 : 0;
            }
        }
        BString bytes;
        if (!isNotice && message.what == B_KEY_DOWN && message.FindString("bytes", &bytes) == B_OK)
            keys += bytes.String();
        moved += !isNotice && message.what == B_MOUSE_MOVED ? 1 : 0;
    }
    for (int i = 0; i < size.clients; i++)
        EXPECT_EQ(launches[size_t(i)], results[size_t(i)].status == 0 ? 1 : 0) << Word(i);
    EXPECT_TRUE(keys == std::string(tapped.begin(), tapped.end()));
    // Each command that ran also passes a pointer event of its own.
    EXPECT_GE(moved, moves + succeeded);
}

} // namespace
