#include <NodeMonitor.h>

#include <AppDefs.h>
#include <Entry.h>
#include <Looper.h>
#include <Message.h>

#include "../../support/InotifyFlood.h"
#include "../../support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Notice {
    int32 opcode;
    node_ref node;
    // For entry notices: the entry's name, and which folder field names the
    // watched folder.
    std::string name;
    std::string folderField;
    int64 folder;
};

// A real looper that keeps every node-monitor message it is handed.
class RecordingLooper : public BLooper {
public:
    void MessageReceived(BMessage* message) override {
        if (message->what != B_NODE_MONITOR)
            return;
        Notice notice{};
        int32 device = 0;
        int64 node = 0;
        message->FindInt32("opcode", &notice.opcode);
        message->FindInt32("device", &device);
        message->FindInt64("node", &node);
        notice.node = node_ref(static_cast<dev_t>(device), static_cast<ino_t>(node));
        const char* name = nullptr;
        if (message->FindString("name", &name) == B_OK)
            notice.name = name;
        for (const char* field : {"directory", "to directory", "from directory"}) {
            if (message->FindInt64(field, &notice.folder) == B_OK)
                notice.folderField = field;
        }
        std::lock_guard<std::mutex> guard(fLock);
        fNotices.push_back(notice);
        fChanged.notify_all();
    }

    // Waits, with a deadline, for at least `count` entry notices and
    // returns them.
    std::vector<Notice> WaitForEntries(size_t count) {
        std::unique_lock<std::mutex> guard(fLock);
        std::vector<Notice> entries;
        fChanged.wait_for(guard, std::chrono::seconds(20), [&] {
            entries.clear();
            for (const Notice& notice : fNotices) {
                if (notice.opcode != B_STAT_CHANGED)
                    entries.push_back(notice);
            }
            return entries.size() >= count;
        });
        return entries;
    }

    size_t CountFor(const node_ref& node) {
        std::lock_guard<std::mutex> guard(fLock);
        return CountLocked(node);
    }

    // Waits, with a deadline, until more than `seen` notices for the node
    // have arrived.
    bool WaitForMore(const node_ref& node, size_t seen) {
        std::unique_lock<std::mutex> guard(fLock);
        return fChanged.wait_for(guard, std::chrono::seconds(20),
                                 [&] { return CountLocked(node) > seen; });
    }

private:
    size_t CountLocked(const node_ref& node) const {
        size_t count = 0;
        for (const Notice& notice : fNotices)
            count += notice.node == node && notice.opcode == B_STAT_CHANGED;
        return count;
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Notice> fNotices;
};

class NodeMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rewrite("settings", "first");
        Rewrite("control", "first");
        fLooper = new RecordingLooper;
        fLooper->Run();
        fSettings = Watch("settings");
        fControl = Watch("control");
    }
    void TearDown() override {
        EXPECT_EQ(stop_watching(fLooper), B_OK);
        fLooper->Lock();
        fLooper->Quit();
    }

    void Rewrite(const std::string& name, const std::string& text) {
        std::ofstream(fRoot + "/" + name, std::ios::trunc) << text;
    }

    node_ref Watch(const std::string& name) {
        node_ref node;
        EXPECT_EQ(BEntry((fRoot + "/" + name).c_str()).GetNodeRef(&node), B_OK);
        EXPECT_EQ(watch_node(&node, B_WATCH_STAT, fLooper), B_OK);
        return node;
    }

    // The control file's notice comes after every notice of changes made
    // before it: one inotify queue, one thread, one looper queue.
    void Settle() {
        const size_t seen = fLooper->CountFor(fControl);
        Rewrite("control", "again");
        ASSERT_TRUE(fLooper->WaitForMore(fControl, seen));
    }

    TemporaryFolder fTemporary{"monitor"};
    const std::string fRoot = fTemporary.Path();
    RecordingLooper* fLooper = nullptr;
    node_ref fSettings;
    node_ref fControl;
};

TEST_F(NodeMonitorTest, RewritingInPlaceDeliversToTheLooper) {
    Rewrite("settings", "second");
    EXPECT_TRUE(fLooper->WaitForMore(fSettings, 0));

    Settle();
    const size_t seen = fLooper->CountFor(fSettings);
    fs::permissions(fRoot + "/settings", fs::perms::owner_read);
    EXPECT_TRUE(fLooper->WaitForMore(fSettings, seen));
}

TEST_F(NodeMonitorTest, AFileMovedOverThePathIsNotWatched) {
    Rewrite("replacement", "new");
    fs::rename(fRoot + "/replacement", fRoot + "/settings");
    Settle();
    const size_t afterMove = fLooper->CountFor(fSettings);

    Rewrite("settings", "changed");
    Rewrite("settings", "changed again");
    Settle();
    EXPECT_EQ(fLooper->CountFor(fSettings), afterMove);
}

TEST_F(NodeMonitorTest, AFolderWatchReportsItsEntriesByName) {
    node_ref folder;
    ASSERT_EQ(BEntry(fRoot.c_str()).GetNodeRef(&folder), B_OK);
    ASSERT_EQ(watch_node(&folder, B_WATCH_DIRECTORY, fLooper), B_OK);
    Rewrite("new", "made");
    fs::rename(fRoot + "/new", fRoot + "/settings");
    // Files written in the folder are not its entries changing.
    Rewrite("settings", "written in place");
    fs::remove(fRoot + "/settings");

    const struct {
        int32 opcode;
        const char* name;
        const char* folderField;
    } expected[] = {
        {B_ENTRY_CREATED, "new", "directory"},
        {B_ENTRY_MOVED, "new", "from directory"},
        {B_ENTRY_MOVED, "settings", "to directory"},
        {B_ENTRY_REMOVED, "settings", "directory"},
    };
    Settle();
    const std::vector<Notice> entries = fLooper->WaitForEntries(std::size(expected));
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].opcode, expected[i].opcode);
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].folderField, expected[i].folderField);
        EXPECT_EQ(entries[i].folder, static_cast<int64>(folder.node));
        EXPECT_EQ(entries[i].node.device, folder.device);
    }
}

TEST_F(NodeMonitorTest, StoppedWatchesDeliverNothing) {
    EXPECT_EQ(watch_node(&fSettings, B_STOP_WATCHING, fLooper), B_OK);
    Rewrite("settings", "second");
    Settle();
    EXPECT_EQ(fLooper->CountFor(fSettings), 0u);
}

TEST_F(NodeMonitorTest, RefusesWhatItCannotWatch) {
    node_ref unknown(fSettings.device, fSettings.node + 1000000);
    node_ref gone;
    ASSERT_EQ(BEntry((fRoot + "/control").c_str()).GetNodeRef(&gone), B_OK);
    fs::remove(fRoot + "/control");
    const BHandler* noHandler = nullptr;

    EXPECT_EQ(watch_node(nullptr, B_WATCH_STAT, fLooper), B_BAD_VALUE);
    EXPECT_EQ(watch_node(&unknown, B_WATCH_STAT, fLooper), B_BAD_VALUE);
    EXPECT_EQ(watch_node(&gone, B_WATCH_STAT, fLooper), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(watch_node(&fSettings, 0x0001, fLooper), B_UNSUPPORTED);
    EXPECT_EQ(watch_node(&fSettings, B_WATCH_DIRECTORY, fLooper), B_NOT_A_DIRECTORY);
    EXPECT_EQ(watch_node(&fSettings, B_WATCH_STAT, noHandler), B_BAD_VALUE);
}

// A looper with the smallest queue whose first notice holds its thread
// until Open: the node monitor's thread then waits at every delivery, and
// the kernel's queue fills behind it.
class GatedLooper : public BLooper {
public:
    GatedLooper() : BLooper("gated", B_NORMAL_PRIORITY, 1) {}

    void MessageReceived(BMessage* message) override {
        if (message->what != B_NODE_MONITOR)
            return;
        int32 opcode = 0;
        int64 node = 0;
        message->FindInt32("opcode", &opcode);
        message->FindInt64("node", &node);
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [&] { return fOpen; });
        if (opcode == B_STAT_CHANGED)
            fStatNodes.push_back(node);
        fChanged.notify_all();
    }

    void Open() {
        std::lock_guard<std::mutex> guard(fLock);
        fOpen = true;
        fChanged.notify_all();
    }

    bool WaitForStatOf(const node_ref& node) {
        std::unique_lock<std::mutex> guard(fLock);
        return fChanged.wait_for(guard, std::chrono::seconds(60), [&] {
            return std::find(fStatNodes.begin(), fStatNodes.end(), int64(node.node)) !=
                   fStatNodes.end();
        });
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fOpen = false;
    std::vector<int64> fStatNodes;
};

TEST(NodeMonitorOverflowTest, NoticesTheKernelDroppedAreToldAsAChangeOfEveryWatchedNode) {
    const long limit = InotifyQueueLimit();
    if (limit == 0)
        GTEST_SKIP() << "the kernel keeps too many notices to overflow here";
    TemporaryFolder folder("overflow");
    GatedLooper* looper = new GatedLooper;
    looper->Run();
    node_ref node;
    ASSERT_EQ(BEntry(folder.Path().c_str()).GetNodeRef(&node), B_OK);
    // Watched for its entries only: a stat notice comes from the overflow
    // alone.
    ASSERT_EQ(watch_node(&node, B_WATCH_DIRECTORY, looper), B_OK);

    ASSERT_TRUE(FloodFolder(folder.Path(), limit));
    looper->Open();
    EXPECT_TRUE(looper->WaitForStatOf(node));

    EXPECT_EQ(stop_watching(looper), B_OK);
    looper->Lock();
    looper->Quit();
}

} // namespace
