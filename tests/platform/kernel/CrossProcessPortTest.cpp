// Ports shared between processes: a port_peer child reads and writes ports
// of this process through its port server.
#include <OS.h>

#include <ApplicationRegistry.h>
#include <PortRegistry.h>
#include <PortWire.h>
#include <RuntimeDirectory.h>

#include "PeerProcess.h"
#include "peer/StreamBody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <vector>

namespace {

constexpr bigtime_t kTimeout = 250000;
constexpr bigtime_t kSlack = 500000;

struct PeerRead {
    ssize_t result = 0;
    int32 code = 0;
    bigtime_t waited = 0;
};

PeerRead ParseRead(const std::string& line) {
    PeerRead read;
    long long result = 0, waited = 0;
    std::istringstream(line) >> result >> read.code >> waited;
    read.result = ssize_t(result);
    read.waited = waited;
    return read;
}

class CrossProcessPortTest : public testing::Test {
protected:
    void TearDown() override {
        if (fPort >= 0)
            delete_port(fPort);
    }
    port_id fPort = -1;
};

TEST_F(CrossProcessPortTest, TenThousandMessagesArriveCompleteAndInOrder) {
    constexpr int32 kCount = 10000;
    // A small capacity, so the writer in the other process keeps waiting
    // for room.
    fPort = create_port(16, "stream");
    ASSERT_GT(fPort, 0);
    PeerProcess writer({"stream", "stream", std::to_string(kCount)});
    ASSERT_TRUE(writer.Started());
    std::vector<char> buffer(1024);
    for (int32 i = 0; i < kCount; i++) {
        int32 code = -1;
        ssize_t size =
            read_port_etc(fPort, &code, buffer.data(), buffer.size(), B_TIMEOUT, 20000000);
        ASSERT_GE(size, 0) << "message " << i;
        ASSERT_EQ(code, i);
        ASSERT_EQ(std::string(buffer.data(), size_t(size)), StreamBody(i)) << "message " << i;
    }
    EXPECT_EQ(writer.ReadLine(), "done");
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_EQ(port_count(fPort), 0);
}

TEST_F(CrossProcessPortTest, RemoteReadsAndWritesTimeOutAndTakeForAll) {
    fPort = create_port(1, "timed");
    ASSERT_GT(fPort, 0);
    std::string timeout = std::to_string(kTimeout);

    PeerProcess emptyReader({"read", "timed", timeout});
    PeerRead read = ParseRead(emptyReader.ReadLine());
    EXPECT_EQ(read.result, B_TIMED_OUT);
    EXPECT_GE(read.waited, kTimeout);
    EXPECT_LT(read.waited, kTimeout + kSlack);
    EXPECT_EQ(emptyReader.Finish(), 0);

    ASSERT_EQ(write_port(fPort, 42, "first", 5), B_OK);
    PeerProcess fullWriter({"write", "timed", timeout, "second"});
    long long result = 0, waited = 0;
    std::istringstream(fullWriter.ReadLine()) >> result >> waited;
    EXPECT_EQ(result, B_TIMED_OUT);
    EXPECT_GE(waited, kTimeout);
    EXPECT_LT(waited, kTimeout + kSlack);
    EXPECT_EQ(fullWriter.Finish(), 0);
    EXPECT_EQ(port_count(fPort), 1);

    PeerProcess taker({"read", "timed", timeout});
    read = ParseRead(taker.ReadLine());
    EXPECT_EQ(read.result, 5);
    EXPECT_EQ(read.code, 42);
    EXPECT_EQ(taker.Finish(), 0);
    EXPECT_EQ(port_count(fPort), 0);

    PeerProcess writer({"write", "timed", timeout, "third"});
    EXPECT_EQ(ParseRead(writer.ReadLine()).result, B_OK);
    EXPECT_EQ(writer.Finish(), 0);
    char buffer[16];
    int32 code;
    ASSERT_EQ(read_port_etc(fPort, &code, buffer, sizeof(buffer), B_TIMEOUT, 0), 5);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(std::string(buffer, 5), "third");
}

// Both processes wait on their own ports and on each other's replies at
// once, each serving the other while it waits; small and large messages.
TEST_F(CrossProcessPortTest, MessagesEchoedBetweenTwoProcessesComeBackWholeAndInOrder) {
    constexpr int32 kRounds = 400;
    fPort = create_port(1, "echo reply");
    ASSERT_GT(fPort, 0);
    PeerProcess echo({"echo", "echo", "echo reply", std::to_string(kRounds)});
    ASSERT_EQ(echo.ReadLine(), "ready");
    port_id out = find_port("echo");
    ASSERT_GT(out, 0);
    std::vector<char> buffer(B_MAX_PORT_MESSAGE_SIZE);
    for (int32 i = 0; i < kRounds; i++) {
        // Every tenth one is larger than a socket takes in one go.
        std::string body = StreamBody(i);
        if (i % 10 == 0)
            body.resize(B_MAX_PORT_MESSAGE_SIZE - size_t(i), char('a' + i % 26));
        ASSERT_EQ(write_port_etc(out, i, body.data(), body.size(), B_TIMEOUT, 20000000), B_OK)
            << "message " << i;
        int32 code = -1;
        ssize_t size =
            read_port_etc(fPort, &code, buffer.data(), buffer.size(), B_TIMEOUT, 20000000);
        ASSERT_EQ(size, ssize_t(body.size())) << "message " << i;
        EXPECT_EQ(code, i + 1);
        ASSERT_TRUE(std::equal(body.begin(), body.end(), buffer.begin())) << "message " << i;
    }
    EXPECT_EQ(echo.ReadLine(), "echoed");
    EXPECT_EQ(echo.Finish(), 0);
}

// SIGSTOP takes effect some time after kill returns; wait until every thread
// of the process is stopped.
bool WaitUntilStopped(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    bigtime_t deadline = system_time() + 20000000;
    while (system_time() < deadline) {
        bool allStopped = true;
        DIR* directory = opendir(tasks.c_str());
        if (directory == nullptr)
            return false;
        while (struct dirent* entry = readdir(directory)) {
            if (entry->d_name[0] == '.')
                continue;
            std::string path = tasks + "/" + entry->d_name + "/stat";
            char content[512] = {};
            FILE* stat = fopen(path.c_str(), "r");
            if (stat != nullptr) {
                if (fgets(content, sizeof(content), stat) == nullptr)
                    content[0] = '\0';
                fclose(stat);
            }
            // The state follows the parenthesised command name.
            const char* close = strrchr(content, ')');
            char state = close != nullptr && close[1] == ' ' ? close[2] : '\0';
            if (state != 'T' && state != 't')
                allStopped = false;
        }
        closedir(directory);
        if (allStopped)
            return true;
        snooze(1000);
    }
    return false;
}

TEST_F(CrossProcessPortTest, StoppedOwnerTimesOutAndLosesNothing) {
    PeerProcess owner({"owner", "stopped owner"});
    ASSERT_EQ(owner.ReadLine(), "ready");
    // Stopped in a group of its own, so that no hang-up of this process's
    // group reaches it.
    ASSERT_EQ(getpgid(owner.Pid()), owner.Pid());
    port_id port = find_port("stopped owner");
    ASSERT_GT(port, 0);
    ASSERT_EQ(kill(owner.Pid(), SIGSTOP), 0);
    ASSERT_TRUE(WaitUntilStopped(owner.Pid()));
    char buffer[2048];
    int32 code;
    bigtime_t start = system_time();
    EXPECT_EQ(read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 100000), B_TIMED_OUT);
    // The owner is given a few seconds beyond the timeout before it counts
    // as stuck.
    EXPECT_LT(system_time() - start, 100000 + 5000000 + kSlack);
    ASSERT_EQ(kill(owner.Pid(), SIGCONT), 0);
    // The abandoned read took nothing: the message is still there.
    EXPECT_GT(read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 20000000), 0);
    EXPECT_EQ(owner.Finish(), 0);
}

TEST_F(CrossProcessPortTest, WhatDeadOwnersLeftIsSweptAway) {
    fPort = create_port(1, "still alive");
    ASSERT_GT(fPort, 0);
    PeerProcess gone({"read", "no such port", "0"});
    ASSERT_EQ(gone.Wait(), 1);
    BString ports, teams;
    ASSERT_EQ(BPrivate::GetRuntimeSubdirectory("ports", &ports), B_OK);
    ASSERT_EQ(BPrivate::GetRuntimeSubdirectory("teams", &teams), B_OK);
    std::string entry = std::string(ports.String()) + "/2000000000";
    std::string socket = std::string(teams.String()) + "/" + std::to_string(gone.Pid()) + ".sock";
    ASSERT_EQ(symlink((std::to_string(gone.Pid()) + ":6f6c64").c_str(), entry.c_str()), 0);
    int file = open(socket.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(file, 0);
    close(file);

    // The next process to serve ports clears up.
    PeerProcess owner({"owner", "sweeper"});
    ASSERT_EQ(owner.ReadLine(), "ready");
    struct stat info;
    EXPECT_NE(lstat(entry.c_str(), &info), 0);
    EXPECT_NE(lstat(socket.c_str(), &info), 0);
    EXPECT_EQ(find_port("still alive"), fPort);
    EXPECT_EQ(owner.Finish(), 0);
}

// A raw connection to the port server of a process (this one unless said),
// for speaking the protocol wrongly on purpose.
class RawConnection {
public:
    explicit RawConnection(pid_t team = getpid()) {
        std::string path = BPrivate::TeamSocketPath(team);
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        fFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(fFd, reinterpret_cast<struct sockaddr*>(&address), sizeof(address)) != 0) {
            close(fFd);
            fFd = -1;
        }
    }
    ~RawConnection() {
        if (fFd >= 0)
            close(fFd);
    }
    bool Connected() const { return fFd >= 0; }
    bool Send(const void* data, size_t size) {
        return BPrivate::PortWire::SendAll(fFd, data, size);
    }
    // True when the server answered; false when it hung up on us.
    bool Reply(BPrivate::PortWire::ReplyHeader* reply) {
        return BPrivate::PortWire::ReceiveAll(fFd, reply, sizeof(*reply));
    }

private:
    int fFd = -1;
};

TEST_F(CrossProcessPortTest, MalformedRequestsCostOnlyTheirOwnConnection) {
    using namespace BPrivate::PortWire;
    fPort = create_port(2, "guarded");
    ASSERT_GT(fPort, 0);
    ASSERT_EQ(write_port(fPort, 1, "keep", 4), B_OK);
    const RequestHeader good = {kRequestMagic, kVersion, kCount, fPort, 0, 0, 0, 0};

    // A well-behaved client connected before and served after the others.
    RawConnection bystander;
    ASSERT_TRUE(bystander.Connected());
    ReplyHeader reply;
    ASSERT_TRUE(bystander.Send(&good, sizeof(good)));
    ASSERT_TRUE(bystander.Reply(&reply));
    EXPECT_EQ(reply.result, 1);

    struct Case {
        const char* what;
        RequestHeader request;
    };
    const Case cases[] = {
        {"bad magic", {0x12345678, kVersion, kCount, fPort, 0, 0, 0, 0}},
        {"future version", {kRequestMagic, 99, kCount, fPort, 0, 0, 0, 0}},
        {"unknown operation", {kRequestMagic, kVersion, 77, fPort, 0, 0, 0, 0}},
        {"oversized write",
         {kRequestMagic, kVersion, kWrite, fPort, 0, 0, B_MAX_PORT_MESSAGE_SIZE + 1, 0}},
        {"oversized read", {kRequestMagic, kVersion, kRead, fPort, 0, 0, 0xffffffffu, 0}},
        {"negative timeout", {kRequestMagic, kVersion, kRead, fPort, 0, B_TIMEOUT, 16, -5}},
        {"unknown flags", {kRequestMagic, kVersion, kRead, fPort, 0, 0x100, 16, 0}},
        {"body on count", {kRequestMagic, kVersion, kCount, fPort, 0, 0, 8, 0}},
    };
    for (const Case& row : cases) {
        RawConnection hostile;
        ASSERT_TRUE(hostile.Connected()) << row.what;
        ASSERT_TRUE(hostile.Send(&row.request, sizeof(row.request))) << row.what;
        EXPECT_FALSE(hostile.Reply(&reply)) << row.what << " was answered";
    }
    {
        // A header cut short, then the client leaves.
        RawConnection truncated;
        ASSERT_TRUE(truncated.Send(&good, sizeof(good) / 2));
    }

    ASSERT_TRUE(bystander.Send(&good, sizeof(good)));
    ASSERT_TRUE(bystander.Reply(&reply));
    EXPECT_EQ(reply.result, 1);
    char buffer[8];
    int32 code;
    EXPECT_EQ(read_port_etc(fPort, &code, buffer, sizeof(buffer), B_TIMEOUT, 0), 4);
}

// A client may send its next requests before the replies come: each is
// served in turn, one waiting for room holds back those behind it, and
// every reply comes in order.
TEST_F(CrossProcessPortTest, RequestsSentTogetherAreServedInTurn) {
    using namespace BPrivate::PortWire;
    fPort = create_port(1, "together");
    ASSERT_GT(fPort, 0);
    struct Write {
        RequestHeader header;
        char body[3];
    } __attribute__((packed));
    struct Requests {
        Write first;
        Write second; // waits for room
        RequestHeader count;
    } __attribute__((packed));
    const Requests requests = {
        {{kRequestMagic, kVersion, kWrite, fPort, 1, 0, 3, 0}, {'o', 'n', 'e'}},
        {{kRequestMagic, kVersion, kWrite, fPort, 2, B_TIMEOUT, 3, 20000000}, {'t', 'w', 'o'}},
        {kRequestMagic, kVersion, kCount, fPort, 0, 0, 0, 0},
    };
    RawConnection client;
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(&requests, sizeof(requests)));
    ReplyHeader reply;
    ASSERT_TRUE(client.Reply(&reply));
    EXPECT_EQ(reply.result, B_OK);

    char buffer[8];
    int32 code;
    ASSERT_EQ(read_port_etc(fPort, &code, buffer, sizeof(buffer), B_TIMEOUT, 20000000), 3);
    EXPECT_EQ(code, 1);
    ASSERT_TRUE(client.Reply(&reply));
    EXPECT_EQ(reply.result, B_OK);
    ASSERT_TRUE(client.Reply(&reply));
    EXPECT_EQ(reply.result, 1);
    ASSERT_EQ(read_port_etc(fPort, &code, buffer, sizeof(buffer), B_TIMEOUT, 0), 3);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(std::string(buffer, 3), "two");
}

// Each of a series goes out before the one before is answered; the owner
// still takes them in turn, any waiting for room as a lone write would.
TEST_F(CrossProcessPortTest, AWrittenSeriesArrivesInOrderAndEachIsAnswered) {
    fPort = create_port(2, "series");
    ASSERT_GT(fPort, 0);
    std::string id = std::to_string(fPort);
    // The long one ends past what the owner reads ahead of a request.
    const std::vector<std::string> texts = {"one", std::string(1000, 'l'), "three"};
    PeerProcess writer({"series", id, texts[0], texts[1], texts[2]});
    ASSERT_TRUE(writer.Started());
    char buffer[1024];
    int32 code;
    for (size_t i = 0; i < texts.size(); i++) {
        ssize_t size = read_port_etc(fPort, &code, buffer, sizeof(buffer), B_TIMEOUT, 20000000);
        ASSERT_GE(size, 0) << texts[i];
        EXPECT_EQ(std::string(buffer, size_t(size)), texts[i]);
        EXPECT_EQ(code, int32(i + 1));
    }
    EXPECT_EQ(writer.ReadLine(), "0 0 0");
    EXPECT_EQ(writer.Finish(), 0);

    // A closed port refuses every one of them as it refuses a lone write.
    ASSERT_EQ(close_port(fPort), B_OK);
    std::string refused = std::to_string(write_port(fPort, 1, "x", 1));
    ASSERT_NE(refused, "0");
    PeerProcess late({"series", id, "four", "five"});
    EXPECT_EQ(late.ReadLine(), refused + " " + refused);
    EXPECT_EQ(late.Finish(), 0);
    EXPECT_EQ(port_count(fPort), 0);
}

// As many connections as an owner serves at once.
constexpr int kOwnerConnections = 128;

using Connections = std::vector<std::unique_ptr<RawConnection>>;

// Opens kOwnerConnections connections to the server of team that each send
// the first `size` bytes of request and stay, and waits until the server
// holds them all: it then answers one more connection busy.
void TakeEverySlot(const BPrivate::PortWire::RequestHeader& request, size_t size,
                   Connections* connections, pid_t team = getpid()) {
    using namespace BPrivate::PortWire;
    for (int i = 0; i < kOwnerConnections; i++) {
        connections->push_back(std::make_unique<RawConnection>(team));
        ASSERT_TRUE(connections->back()->Connected());
        ASSERT_TRUE(connections->back()->Send(&request, size));
    }
    const RequestHeader count = {kRequestMagic, kVersion, kCount, request.port, 0, 0, 0, 0};
    bigtime_t deadline = system_time() + 20000000;
    while (true) {
        RawConnection late(team);
        ReplyHeader reply = {};
        if (late.Send(&count, sizeof(count)) && late.Reply(&reply) &&
            reply.result == B_PORT_OWNER_BUSY)
            return;
        ASSERT_LT(system_time(), deadline) << "the owner never answered busy";
        snooze(10000);
    }
}

TEST_F(CrossProcessPortTest, HalfSentRequestsTimeOutAndCostNoOneThePort) {
    using namespace BPrivate::PortWire;
    fPort = create_port(1, "crowded");
    ASSERT_GT(fPort, 0);
    ASSERT_EQ(write_port(fPort, 5, "waiting", 7), B_OK);
    const RequestHeader count = {kRequestMagic, kVersion, kCount, fPort, 0, 0, 0, 0};
    Connections stalled;
    TakeEverySlot(count, 7, &stalled);

    // The reader finds the owner busy, and waits until the half-sent
    // requests are dropped rather than take the port for gone.
    PeerProcess reader({"read", "crowded", "20000000"});
    PeerRead read = ParseRead(reader.ReadLine(40000000));
    EXPECT_EQ(read.result, 7);
    EXPECT_EQ(read.code, 5);
    EXPECT_EQ(reader.Finish(), 0);
    ReplyHeader reply;
    for (auto& connection : stalled)
        EXPECT_FALSE(connection->Reply(&reply)) << "a half-sent request was kept";
}

TEST_F(CrossProcessPortTest, AnOwnerThatStaysBusyKeepsItsPortsFindable) {
    using namespace BPrivate::PortWire;
    fPort = create_port(1, "busy owner");
    port_id empty = create_port(1, "nothing to read");
    ASSERT_GT(fPort, 0);
    ASSERT_GT(empty, 0);
    // Reads that wait on an empty port without a timeout hold every slot.
    const RequestHeader wait = {kRequestMagic, kVersion, kRead, empty, 0, 0, 16, 0};
    Connections waiting;
    TakeEverySlot(wait, sizeof(wait), &waiting);

    PeerProcess impatient({"read", "busy owner", "0"});
    EXPECT_EQ(ParseRead(impatient.ReadLine(40000000)).result, B_PORT_OWNER_BUSY);
    EXPECT_EQ(impatient.Finish(), 0);
    BString ports;
    ASSERT_EQ(BPrivate::GetRuntimeSubdirectory("ports", &ports), B_OK);
    struct stat entry;
    EXPECT_EQ(lstat((std::string(ports.String()) + "/" + std::to_string(fPort)).c_str(), &entry), 0)
        << "the busy owner's port lost its entry";

    // Once the waiting clients give up, the owner is heard again.
    waiting.clear();
    ASSERT_EQ(write_port(fPort, 9, "late", 4), B_OK);
    PeerProcess reader({"read", "busy owner", "20000000"});
    EXPECT_EQ(ParseRead(reader.ReadLine()).result, 4);
    EXPECT_EQ(reader.Finish(), 0);
    delete_port(empty);
}

TEST_F(CrossProcessPortTest, ABusyApplicationKeepsItsSignature) {
    using namespace BPrivate::PortWire;
    const char* signature = "application/x-vnd.velnor-busy-test";
    PeerProcess application({"registered", signature});
    int status = -1;
    port_id port = -1;
    std::istringstream(application.ReadLine()) >> status >> port;
    ASSERT_EQ(status, B_OK);
    // Writes that wait for room in its full port hold every slot.
    const RequestHeader wait = {kRequestMagic, kVersion, kWrite, port, 1, 0, 0, 0};
    Connections waiting;
    TakeEverySlot(wait, sizeof(wait), &waiting, application.Pid());

    fPort = create_port(1, "pretender");
    EXPECT_EQ(BPrivate::RegisterApplication(signature, fPort), B_ALREADY_RUNNING);
    waiting.clear();
    EXPECT_EQ(application.Finish(), 0);
    // Once it has ended, the signature is free.
    EXPECT_EQ(BPrivate::RegisterApplication(signature, fPort), B_OK);
    BPrivate::UnregisterApplication(signature, fPort);
}

TEST_F(CrossProcessPortTest, AtItsLimitAnOwnerClosesIdleConnectionsAndClientsSendAgain) {
    using namespace BPrivate::PortWire;
    fPort = create_port(8, "pooled");
    ASSERT_GT(fPort, 0);
    PeerProcess writer({"again", "pooled", "x"});
    ASSERT_EQ(writer.ReadLine(), "0");

    // As many idle connections as the owner serves, each newer than the
    // writer's pooled one, which is closed to make room for the last.
    const RequestHeader count = {kRequestMagic, kVersion, kCount, fPort, 0, 0, 0, 0};
    Connections idle;
    ReplyHeader reply;
    for (int i = 0; i < kOwnerConnections; i++) {
        idle.push_back(std::make_unique<RawConnection>());
        ASSERT_TRUE(idle.back()->Send(&count, sizeof(count)));
        ASSERT_TRUE(idle.back()->Reply(&reply)) << "connection " << i << " was not served";
        EXPECT_EQ(reply.result, 1);
    }
    // The writer finds its connection closed, sends again on a new one, and
    // the oldest idle connection makes room for that.
    ASSERT_TRUE(writer.WriteLine("again"));
    EXPECT_EQ(writer.ReadLine(), "0");
    EXPECT_EQ(writer.Finish(), 0);
    EXPECT_EQ(port_count(fPort), 2);
    EXPECT_FALSE(idle.front()->Send(&count, sizeof(count)) && idle.front()->Reply(&reply));
    ASSERT_TRUE(idle.back()->Send(&count, sizeof(count)));
    ASSERT_TRUE(idle.back()->Reply(&reply));
    EXPECT_EQ(reply.result, 2);
}

TEST_F(CrossProcessPortTest, PortNamesOfOthersAreFoundOnlyWhileTheyLive) {
    // The owner's port stays findable by a peer while it is open; a closed
    // one is not offered.
    fPort = create_port(1, "visible");
    ASSERT_EQ(write_port(fPort, 3, "v", 1), B_OK);
    PeerProcess reader({"read", "visible", "0"});
    EXPECT_EQ(ParseRead(reader.ReadLine()).result, 1);
    EXPECT_EQ(reader.Finish(), 0);

    ASSERT_EQ(close_port(fPort), B_OK);
    PeerProcess late({"read", "visible", "0"});
    EXPECT_EQ(late.ReadLine(), "find " + std::to_string(B_NAME_NOT_FOUND));
    EXPECT_EQ(late.Finish(), 1);
}

// Someone else's socket where a port's owner serves: the client hangs up
// before it sends a byte, and says why.
TEST_F(CrossProcessPortTest, ASocketServedByAnotherProcessIsRefusedBeforeAnythingIsSent) {
    const struct {
        const char* what;
        const char* uid;     // the impostor's; "-": this user's
        bool atOwnersSocket; // else at its own, publishing the name itself
    } cases[] = {
        {"another user at the owner's socket", "65534", true},
        {"another user serving under its own pid", "65534", false},
        {"another process of this user at the owner's socket", "-", true},
    };
    std::string skipped;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        if (strcmp(row.uid, "-") != 0 && geteuid() != 0) {
            skipped += std::string(skipped.empty() ? "" : "; ") + row.what;
            continue;
        }
        std::unique_ptr<PeerProcess> owner;
        std::vector<std::string> arguments = {"impostor", "-", row.uid, "guarded"};
        if (row.atOwnersSocket) {
            owner = std::make_unique<PeerProcess>(std::vector<std::string>{"owner", "guarded"});
            ASSERT_EQ(owner->ReadLine(), "ready");
            arguments = {"impostor", BPrivate::TeamSocketPath(owner->Pid()), row.uid};
        }
        PeerProcess impostor(arguments);
        std::string ready = impostor.ReadLine();
        // Root without the right to become another user (a container that
        // maps no other uid) cannot run this row.
        if (ready == "cannot drop privileges") {
            skipped += std::string(skipped.empty() ? "" : "; ") + row.what + ": " + ready;
            continue;
        }
        ASSERT_EQ(ready, "listening");
        pid_t named = row.atOwnersSocket ? owner->Pid() : impostor.Pid();

        testing::internal::CaptureStderr();
        // Its entry is offered, as one whose owner cannot answer now.
        port_id found = find_port("guarded");
        char buffer[64];
        int32 code;
        status_t written = write_port_etc(found, 9, "not for strangers", 17, B_TIMEOUT, kTimeout);
        ssize_t taken = read_port_etc(found, &code, buffer, sizeof(buffer), B_TIMEOUT, kTimeout);
        std::string errors = testing::internal::GetCapturedStderr();

        EXPECT_GT(found, 0);
        EXPECT_EQ(written, B_BAD_PORT_ID);
        EXPECT_EQ(taken, B_BAD_PORT_ID);
        EXPECT_NE(
            errors.find("is not served by process " + std::to_string(named) + " of this user"),
            std::string::npos)
            << errors;
        EXPECT_EQ(impostor.Finish(), 0);
        std::string received = impostor.ReadLine();
        EXPECT_EQ(received.rfind("received 0 in ", 0), 0u) << received;
        EXPECT_NE(received, "received 0 in 0") << "the client never came" << errors;
        if (!row.atOwnersSocket)
            BPrivate::RemoveStalePortEntry(found);
        if (owner) {
            EXPECT_EQ(owner->Finish(), 0);
        }
    }
    if (!skipped.empty())
        GTEST_SKIP() << "needs root, allowed to become uid 65534, for: " << skipped;
}

} // namespace
