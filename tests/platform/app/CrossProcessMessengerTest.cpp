// Messengers between processes: a messenger travels in a port message to a
// port_peer child, which sends back through it; owners that die; processes
// of another user.
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>

#include <PortRegistry.h>

#include "../kernel/PeerProcess.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr bigtime_t kWatchdog = 30000000;
constexpr bigtime_t kMailboxTimeout = 250000;
constexpr bigtime_t kSlack = 500000;

class CountingLooper : public BLooper {
public:
    CountingLooper() : BLooper("counting") {}
    void MessageReceived(BMessage* message) override {
        int32 index = -1;
        message->FindInt32("i", &index);
        std::lock_guard lock(fMutex);
        fIndexes.push_back(message->what == 'PEER' ? index : -2);
        fChanged.notify_all();
    }
    bool WaitForCount(size_t count) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::microseconds(kWatchdog),
                                 [&] { return fIndexes.size() >= count; });
    }
    std::vector<int32> Indexes() {
        std::lock_guard lock(fMutex);
        return fIndexes;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<int32> fIndexes;
};

std::vector<char> Flatten(const BMessage& message) {
    std::vector<char> flat(size_t(message.FlattenedSize()));
    message.Flatten(flat.data(), ssize_t(flat.size()));
    return flat;
}

// A port holding one mailbox message whose "target" is a messenger to a
// looper of this process.
class MailboxOwner : public testing::Test {
protected:
    void SetUp() override {
        fLooper = new CountingLooper;
        ASSERT_GT(fLooper->Run(), 0);
        fMailbox.AddMessenger("target", BMessenger(fLooper));
    }
    void TearDown() override {
        if (fPort >= 0)
            delete_port(fPort);
        fLooper->Lock();
        fLooper->Quit();
    }
    void OpenMailbox(const char* name) {
        fPort = create_port(1, name);
        ASSERT_GT(fPort, 0);
        std::vector<char> flat = Flatten(fMailbox);
        ASSERT_EQ(write_port(fPort, 0, flat.data(), flat.size()), B_OK);
    }

    CountingLooper* fLooper = nullptr;
    BMessage fMailbox{0};
    port_id fPort = -1;
};

TEST_F(MailboxOwner, PeerTakesTheMessengerAndSendsBackInOrder) {
    OpenMailbox("VelnorCatcherPort");
    PeerProcess client({"mailbox", "VelnorCatcherPort", "2"});
    EXPECT_EQ(client.ReadLine(), "sent 2");
    EXPECT_EQ(client.Finish(), 0);
    ASSERT_TRUE(fLooper->WaitForCount(2));
    EXPECT_EQ(fLooper->Indexes(), (std::vector<int32>{0, 1}));

    // The mailbox is gone for everybody: a third process waits in vain.
    PeerProcess late({"read", "VelnorCatcherPort", std::to_string(kMailboxTimeout)});
    long long result = 0, code = 0, waited = 0;
    std::istringstream(late.ReadLine()) >> result >> code >> waited;
    EXPECT_EQ(result, B_TIMED_OUT);
    EXPECT_GE(waited, kMailboxTimeout);
    EXPECT_LT(waited, kMailboxTimeout + kSlack);
    EXPECT_EQ(late.Finish(), 0);
}

TEST_F(MailboxOwner, TenThousandMessagesFromAPeerArriveInOrder) {
    constexpr int32 kCount = 10000;
    OpenMailbox("stream mailbox");
    PeerProcess client({"mailbox", "stream mailbox", std::to_string(kCount)});
    EXPECT_EQ(client.ReadLine(kWatchdog), "sent " + std::to_string(kCount));
    EXPECT_EQ(client.Finish(), 0);
    ASSERT_TRUE(fLooper->WaitForCount(kCount));
    std::vector<int32> indexes = fLooper->Indexes();
    ASSERT_EQ(indexes.size(), size_t(kCount));
    for (int32 i = 0; i < kCount; i++)
        ASSERT_EQ(indexes[size_t(i)], i);
}

// Pointers mean something only in the process that added them: a looper
// refuses them from another process, nested ones included, and takes them
// from its own.
TEST_F(MailboxOwner, PointerFieldsFromAnotherProcessAreRefused) {
    OpenMailbox("pointer mailbox");
    PeerProcess client({"pointers", "pointer mailbox"});
    EXPECT_EQ(client.ReadLine(), "sent 3");
    EXPECT_EQ(client.Finish(), 0);

    BMessage local('PEER');
    local.AddInt32("i", 3);
    local.AddPointer("adata", fLooper);
    ASSERT_EQ(BMessenger(fLooper).SendMessage(&local), B_OK);
    ASSERT_TRUE(fLooper->WaitForCount(2));
    EXPECT_EQ(fLooper->Indexes(), (std::vector<int32>{2, 3}));
}

TEST(CrossProcessMessengerTest, KilledOwnerFailsCleanlyAndFreesItsName) {
    PeerProcess owner({"owner", "short lived"});
    ASSERT_EQ(owner.ReadLine(), "ready");
    port_id port = find_port("short lived");
    ASSERT_GT(port, 0);
    port_info info;
    ASSERT_EQ(get_port_info(port, &info), B_OK);
    EXPECT_EQ(info.team, owner.Pid());

    char buffer[2048];
    int32 code;
    ssize_t size = read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, kWatchdog);
    ASSERT_GT(size, 0);
    BMessage mailbox;
    ASSERT_EQ(mailbox.Unflatten(buffer, size), B_OK);
    BMessenger target;
    ASSERT_EQ(mailbox.FindMessenger("target", &target), B_OK);
    EXPECT_EQ(target.Team(), owner.Pid());
    EXPECT_FALSE(target.IsTargetLocal());
    EXPECT_TRUE(target.IsValid());
    EXPECT_EQ(target.SendMessage('ALIV'), B_OK);

    owner.Kill();
    EXPECT_EQ(find_port("short lived"), B_NAME_NOT_FOUND);
    EXPECT_EQ(write_port_etc(port, 0, "x", 1, B_TIMEOUT, 0), B_BAD_PORT_ID);
    EXPECT_EQ(read_port_etc(port, &code, buffer, sizeof(buffer), B_TIMEOUT, 0), B_BAD_PORT_ID);
    EXPECT_EQ(get_port_info(port, &info), B_BAD_PORT_ID);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.SendMessage('DEAD'), B_BAD_PORT_ID);

    port_id successor = create_port(1, "short lived");
    ASSERT_GT(successor, 0);
    EXPECT_NE(successor, port);
    EXPECT_EQ(find_port("short lived"), successor);
    delete_port(successor);
}

// Everything the peer prints until it ends, for the failure message.
std::string Transcript(PeerProcess* peer) {
    std::string transcript;
    for (std::string line = peer->ReadLine(); !line.empty(); line = peer->ReadLine())
        transcript += line + "; ";
    return transcript;
}

std::string Hex(const std::vector<char>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char byte : bytes) {
        hex += kDigits[uint8(byte) >> 4];
        hex += kDigits[uint8(byte) & 0xf];
    }
    return hex;
}

TEST_F(MailboxOwner, ProcessOfAnotherUserCannotFindReadWriteOrSend) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of another user";
    OpenMailbox("guarded mailbox");
    std::string socketPath = BPrivate::TeamSocketPath(getpid());
    std::string teams = socketPath.substr(0, socketPath.rfind('/'));
    std::string runtime = teams.substr(0, teams.rfind('/'));
    std::string base = runtime.substr(0, runtime.rfind('/'));
    std::vector<char> flat = Flatten(fMailbox);
    std::vector<std::string> arguments = {"intruder", "guarded mailbox", std::to_string(fPort),
                                          socketPath, Hex(flat)};

    // As it should be, the folders keep the other user out.
    PeerProcess kept({arguments});
    std::string transcript = Transcript(&kept);
    int keptStatus = kept.Wait();
    // Root without the right to become another user (a container that maps
    // no other uid) cannot run this test.
    if (keptStatus == 2 && transcript.find("cannot drop privileges") != std::string::npos)
        GTEST_SKIP() << transcript;
    EXPECT_EQ(keptStatus, 0) << transcript;

    // Even with every folder on the way opened up by mistake, the owner
    // checks who connects.
    const std::string opened[] = {base, runtime, teams};
    for (const std::string& folder : opened)
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0) << folder;
    ASSERT_EQ(chmod(socketPath.c_str(), 0777), 0);
    PeerProcess checked({arguments});
    transcript = Transcript(&checked);
    int status = checked.Wait();
    for (const std::string& folder : opened)
        chmod(folder.c_str(), 0700);
    chmod(socketPath.c_str(), 0600);
    EXPECT_EQ(status, 0) << transcript;

    EXPECT_EQ(port_count(fPort), 1) << "the mailbox is untouched";
    EXPECT_TRUE(fLooper->Indexes().empty()) << "nothing was delivered";
}

} // namespace
