// Messengers inside one process: targets, routing by handler token, copies,
// full queues and targets that are gone.
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr bigtime_t kWatchdog = 20000000;

// Everything handed to any handler that records into it, with who got it.
class Journal {
public:
    void Add(const BHandler* handler, const BMessage& message) {
        std::lock_guard lock(fMutex);
        fEntries.push_back({handler, message});
        fChanged.notify_all();
    }
    bool WaitForCount(size_t count) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::microseconds(kWatchdog),
                                 [&] { return fEntries.size() >= count; });
    }
    struct Entry {
        const BHandler* handler;
        BMessage message;
    };
    std::vector<Entry> Entries() {
        std::lock_guard lock(fMutex);
        return fEntries;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<Entry> fEntries;
};

class JournalHandler : public BHandler {
public:
    JournalHandler(const char* name, Journal* journal) : BHandler(name), fJournal(journal) {}
    void MessageReceived(BMessage* message) override { fJournal->Add(this, *message); }

private:
    Journal* fJournal;
};

// Blocks in its first message until Open, so that its queue can be filled.
class GatedLooper : public BLooper {
public:
    GatedLooper(Journal* journal, int32 capacity)
        : BLooper("gated", B_NORMAL_PRIORITY, capacity), fJournal(journal) {}
    void MessageReceived(BMessage* message) override {
        std::unique_lock lock(fMutex);
        fEntered = true;
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return fOpen; });
        lock.unlock();
        fJournal->Add(this, *message);
    }
    bool WaitUntilEntered() {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::microseconds(kWatchdog),
                                 [this] { return fEntered; });
    }
    void Open() {
        std::lock_guard lock(fMutex);
        fOpen = true;
        fChanged.notify_all();
    }

private:
    Journal* fJournal;
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fEntered = false;
    bool fOpen = false;
};

class JournalLooper : public BLooper {
public:
    explicit JournalLooper(Journal* journal) : BLooper("journal"), fJournal(journal) {}
    void MessageReceived(BMessage* message) override { fJournal->Add(this, *message); }

private:
    Journal* fJournal;
};

void End(BLooper* looper) {
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(MessengerTest, ConstructionNamesALooperOrFails) {
    Journal journal;
    auto* looper = new JournalLooper(&journal);
    auto* other = new JournalLooper(&journal);
    JournalHandler loose("loose", &journal);

    BMessenger invalid;
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.SendMessage('NONE'), B_BAD_PORT_ID);

    struct Case {
        const char* what;
        const BHandler* handler;
        const BLooper* looper;
        status_t expected;
    };
    const Case cases[] = {
        {"nothing", nullptr, nullptr, B_BAD_VALUE},
        {"handler outside any looper", &loose, nullptr, B_MISMATCHED_VALUES},
        {"handler of another looper", looper, other, B_MISMATCHED_VALUES},
        {"handler alone", looper, nullptr, B_OK},
        {"looper alone", nullptr, looper, B_OK},
    };
    for (const Case& row : cases) {
        status_t status = 1;
        BMessenger messenger(row.handler, row.looper, &status);
        EXPECT_EQ(status, row.expected) << row.what;
        EXPECT_EQ(messenger.IsValid(), row.expected == B_OK) << row.what;
    }

    BMessenger target(looper);
    BMessenger copy(target);
    BMessenger assigned;
    assigned = target;
    EXPECT_TRUE(copy == target);
    EXPECT_TRUE(assigned == target);
    EXPECT_TRUE(target != BMessenger(nullptr, looper));
    EXPECT_TRUE(target != BMessenger(other));
    EXPECT_EQ(target.Team(), current_team());
    EXPECT_TRUE(target.IsTargetLocal());
    End(looper);
    End(other);
}

TEST(MessengerTest, DeliversCopiesToTheHandlerItNames) {
    Journal journal;
    auto* looper = new JournalLooper(&journal);
    auto* first = new JournalHandler("first", &journal);
    auto* second = new JournalHandler("second", &journal);
    looper->AddHandler(first);
    looper->AddHandler(second);
    ASSERT_GT(looper->Run(), 0);

    BMessage message('ROUT');
    message.AddString("to", "first");
    ASSERT_EQ(BMessenger(first).SendMessage(&message), B_OK);
    message.ReplaceString("to", "second");
    ASSERT_EQ(BMessenger(second).SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
    message.ReplaceString("to", "preferred");
    ASSERT_EQ(BMessenger(nullptr, looper).SendMessage(&message, nullptr, 1000000), B_OK);
    message.ReplaceString("to", "second again");
    ASSERT_EQ(looper->PostMessage(&message, second), B_OK);
    // The sent message was copied: changing it afterwards changes nothing.
    message.ReplaceString("to", "changed");

    JournalHandler stranger("stranger", &journal);
    EXPECT_EQ(looper->PostMessage(&message, &stranger), B_MISMATCHED_VALUES);

    ASSERT_TRUE(journal.WaitForCount(4));
    std::vector<Journal::Entry> entries = journal.Entries();
    ASSERT_EQ(entries.size(), 4u);
    const BHandler* expected[] = {first, second, looper, second};
    const char* texts[] = {"first", "second", "preferred", "second again"};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(entries[i].handler, expected[i]) << i;
        const char* to = nullptr;
        entries[i].message.FindString("to", &to);
        EXPECT_STREQ(to, texts[i]) << i;
    }

    // A removed handler's messenger delivers to nobody.
    BMessenger toFirst(first);
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->RemoveHandler(first));
    looper->Unlock();
    ASSERT_EQ(toFirst.SendMessage('GONE'), B_OK);
    ASSERT_EQ(BMessenger(looper).SendMessage('LAST'), B_OK);
    ASSERT_TRUE(journal.WaitForCount(5));
    entries = journal.Entries();
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[4].message.what, uint32('LAST'));
    delete first;
    End(looper);
    // Deleted with its looper's handlers list cleared.
    delete second;
}

TEST(MessengerTest, FullQueueTimesOutThenDrains) {
    constexpr bigtime_t kTimeout = 100000;
    Journal journal;
    auto* looper = new GatedLooper(&journal, 1);
    ASSERT_GT(looper->Run(), 0);
    BMessenger target(looper);
    ASSERT_EQ(target.SendMessage('ONE '), B_OK);
    ASSERT_TRUE(looper->WaitUntilEntered());
    ASSERT_EQ(target.SendMessage('TWO '), B_OK);

    BMessage third('THRE');
    bigtime_t start = system_time();
    EXPECT_EQ(target.SendMessage(&third, nullptr, kTimeout), B_TIMED_OUT);
    bigtime_t waited = system_time() - start;
    EXPECT_GE(waited, kTimeout);
    EXPECT_LT(waited, kTimeout + 500000);
    EXPECT_EQ(target.SendMessage(&third, nullptr, 0), B_TIMED_OUT);

    looper->Open();
    ASSERT_TRUE(journal.WaitForCount(2));
    std::vector<Journal::Entry> entries = journal.Entries();
    EXPECT_EQ(entries[0].message.what, uint32('ONE '));
    EXPECT_EQ(entries[1].message.what, uint32('TWO '));
    End(looper);
}

TEST(MessengerTest, TargetThatIsGoneFailsCleanly) {
    Journal journal;
    auto* looper = new JournalLooper(&journal);
    ASSERT_GT(looper->Run(), 0);
    BMessenger target(looper);
    ASSERT_TRUE(target.IsValid());
    End(looper);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.SendMessage('LATE'), B_BAD_PORT_ID);
    BMessage message('LATE');
    EXPECT_EQ(target.SendMessage(&message, nullptr, 1000), B_BAD_PORT_ID);
}

TEST(MessengerTest, TravelsInsideAFlattenedMessage) {
    Journal journal;
    auto* looper = new JournalLooper(&journal);
    auto* handler = new JournalHandler("carried", &journal);
    looper->AddHandler(handler);
    ASSERT_GT(looper->Run(), 0);

    BMessage carrier(0);
    ASSERT_EQ(carrier.AddMessenger("target", BMessenger(handler)), B_OK);
    std::vector<char> flat(size_t(carrier.FlattenedSize()));
    ASSERT_EQ(carrier.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
    BMessage arrived;
    ASSERT_EQ(arrived.Unflatten(flat.data(), ssize_t(flat.size())), B_OK);
    BMessenger found;
    ASSERT_EQ(arrived.FindMessenger("target", &found), B_OK);
    EXPECT_TRUE(found == BMessenger(handler));
    ASSERT_EQ(found.SendMessage('BACK'), B_OK);
    ASSERT_TRUE(journal.WaitForCount(1));
    EXPECT_EQ(journal.Entries()[0].handler, handler);
    End(looper);
    delete handler;
}

} // namespace
