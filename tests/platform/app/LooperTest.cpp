// Loopers in one process: order, locking, Quit from either thread.
#include <Looper.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr bigtime_t kWatchdog = 20000000;

// What a looper leaves behind when it is deleted.
struct Ending {
    std::atomic<bool> destroyed{false};
    std::atomic<size_t> handled{0};
};

// Records what it is handed and checks how it is handed: on its own thread,
// one at a time, with the lock held.
class RecordingLooper : public BLooper {
public:
    explicit RecordingLooper(Ending* ending = nullptr)
        : BLooper("recording", B_NORMAL_PRIORITY, 100), fEnding(ending) {}
    ~RecordingLooper() override {
        if (fEnding != nullptr) {
            fEnding->handled = fReceived.size();
            fEnding->destroyed = true;
        }
    }

    void MessageReceived(BMessage* message) override {
        if (++fInside != 1 || !IsLocked() || find_thread(nullptr) != Thread() ||
            CurrentMessage() != message)
            fMisdispatched = true;
        std::unique_lock lock(fMutex);
        fReceived.push_back(*message);
        fChanged.notify_all();
        if (message->what == 'QUIT')
            Quit();
        lock.unlock();
        fInside--;
    }

    // Waits (with a watchdog) until count messages were received.
    bool WaitForCount(size_t count) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::microseconds(kWatchdog),
                                 [&] { return fReceived.size() >= count; });
    }

    std::vector<BMessage> Received() {
        std::lock_guard lock(fMutex);
        return fReceived;
    }

    bool Misdispatched() const { return fMisdispatched; }

private:
    Ending* fEnding;
    std::atomic<int> fInside{0};
    std::atomic<bool> fMisdispatched{false};
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<BMessage> fReceived;
};

bool WaitFor(const std::atomic<bool>& flag) {
    bigtime_t deadline = system_time() + kWatchdog;
    while (!flag && system_time() < deadline)
        snooze(1000);
    return flag;
}

BMessage Numbered(int32 i) {
    BMessage message('NUMB');
    message.AddInt32("i", i);
    return message;
}

TEST(LooperTest, HandsMessagesInArrivalOrderOneAtATimeUnderItsLock) {
    constexpr int32 kBeforeRun = 50;
    constexpr int32 kTotal = 1000;
    auto* looper = new RecordingLooper;
    EXPECT_TRUE(looper->IsLocked()) << "the creator holds the lock until Run";
    for (int32 i = 0; i < kBeforeRun; i++) {
        BMessage message = Numbered(i);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    ASSERT_GT(looper->Run(), 0);
    EXPECT_FALSE(looper->IsLocked());
    // More than the queue holds, from another thread: posting waits for room.
    std::thread poster([looper] {
        for (int32 i = kBeforeRun; i < kTotal; i++) {
            BMessage message = Numbered(i);
            looper->PostMessage(&message);
        }
    });
    poster.join();
    ASSERT_TRUE(looper->WaitForCount(kTotal));
    std::vector<BMessage> received = looper->Received();
    ASSERT_EQ(received.size(), size_t(kTotal));
    for (int32 i = 0; i < kTotal; i++) {
        int32 value = -1;
        received[size_t(i)].FindInt32("i", &value);
        ASSERT_EQ(value, i);
    }
    EXPECT_FALSE(looper->Misdispatched());
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(LooperTest, QuitFromAnotherThreadDropsWhatIsQueued) {
    // The looper's thread has a message and waits for the lock that the
    // quitting thread holds: Quit must not wait for it.
    Ending ending;
    auto* looper = new RecordingLooper(&ending);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->Lock());
    port_id port = looper->Port();
    for (int32 i = 0; i < 20; i++)
        ASSERT_EQ(looper->PostMessage('DROP'), B_OK);
    looper->Quit();
    EXPECT_TRUE(ending.destroyed);
    EXPECT_EQ(ending.handled, 0u);
    EXPECT_EQ(port_count(port), B_BAD_PORT_ID);
}

TEST(LooperTest, QuitEndsAnIdleOrNeverRunLooper) {
    Ending idleEnding;
    auto* idle = new RecordingLooper(&idleEnding);
    ASSERT_GT(idle->Run(), 0);
    ASSERT_TRUE(idle->Lock());
    idle->Quit();
    EXPECT_TRUE(idleEnding.destroyed);

    Ending unrunEnding;
    auto* unrun = new RecordingLooper(&unrunEnding);
    ASSERT_EQ(unrun->PostMessage('LOST'), B_OK);
    unrun->Quit();
    EXPECT_TRUE(unrunEnding.destroyed);
    EXPECT_EQ(unrunEnding.handled, 0u);
}

TEST(LooperTest, QuitFromItsOwnThreadEndsAfterTheHandlerReturns) {
    Ending ending;
    auto* looper = new RecordingLooper(&ending);
    ASSERT_EQ(looper->PostMessage('NUMB'), B_OK);
    ASSERT_EQ(looper->PostMessage('QUIT'), B_OK);
    ASSERT_EQ(looper->PostMessage('LATE'), B_OK);
    port_id port = looper->Port();
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(WaitFor(ending.destroyed));
    EXPECT_EQ(ending.handled, 2u) << "what came after the quit is dropped";
    // The subclass's destructor runs before the base's deletes the port.
    bigtime_t deadline = system_time() + kWatchdog;
    while (port_count(port) != B_BAD_PORT_ID && system_time() < deadline)
        snooze(1000);
    EXPECT_EQ(port_count(port), B_BAD_PORT_ID);
}

TEST(LooperTest, PlainLooperIgnoresWhatItDoesNotHandle) {
    auto* looper = new BLooper;
    ASSERT_GT(looper->Run(), 0);
    EXPECT_EQ(looper->Run(), B_BAD_VALUE);
    BMessage message('ANY ');
    message.AddString("text", "ignored");
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(LooperTest, OwnThreadCannotWaitForRoomInItsOwnQueue) {
    struct SelfPoster : public BLooper {
        SelfPoster() : BLooper("self", B_NORMAL_PRIORITY, 1) {}
        void MessageReceived(BMessage* message) override {
            if (message->what != 'FILL')
                return;
            first = PostMessage('NEXT');
            second = PostMessage('MORE');
            done = true;
        }
        std::atomic<status_t> first{1}, second{1};
        std::atomic<bool> done{false};
    };
    auto* looper = new SelfPoster;
    ASSERT_EQ(looper->PostMessage('FILL'), B_OK);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(WaitFor(looper->done));
    EXPECT_EQ(looper->first, B_OK);
    EXPECT_EQ(looper->second, B_TIMED_OUT);
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

} // namespace
