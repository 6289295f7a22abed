// Waiting for the loopers started since a mark: real loopers whose first
// message is held up at a gate the test opens.
#include <Looper.h>
#include <LooperStarts.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

constexpr bigtime_t kWatchdog = 20000000;
constexpr bigtime_t kShortWait = 50000;

// Held shut until Open; every message of the looper below waits at it.
class Gate {
public:
    void Pass() {
        std::unique_lock hold(fLock);
        fOpened.wait(hold, [this] { return fOpen; });
    }
    void Open() {
        std::lock_guard hold(fLock);
        fOpen = true;
        fOpened.notify_all();
    }

private:
    std::mutex fLock;
    std::condition_variable fOpened;
    bool fOpen = false;
};

// 'Gate' waits at the gate; 'Quit' quits the looper from its own thread.
class GatedLooper : public BLooper {
public:
    explicit GatedLooper(Gate& gate) : BLooper("gated"), fGate(gate) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == 'Gate')
            fGate.Pass();
        if (message->what == 'Quit')
            Quit();
    }

private:
    Gate& fGate;
};

bigtime_t In(bigtime_t microseconds) {
    return system_time() + microseconds;
}

TEST(LooperStarts, WaitsForWhatLoopersStartedSinceTheMarkHadQueued) {
    // Started before the mark: never waited for, though it is stuck.
    Gate earlierGate;
    GatedLooper* earlier = new GatedLooper(earlierGate);
    earlier->Run();
    earlier->PostMessage('Gate');

    int64 mark = BPrivate::LooperStartMark();
    Gate gate;
    GatedLooper* looper = new GatedLooper(gate);
    // Queued before Run, as a filter queues its first work.
    looper->PostMessage('Gate');
    looper->PostMessage('Next');
    looper->Run();

    EXPECT_FALSE(BPrivate::WaitForLoopersStartedSince(mark, In(kShortWait)));
    gate.Open();
    EXPECT_TRUE(BPrivate::WaitForLoopersStartedSince(mark, In(kWatchdog)));
    // Nothing is queued now: the wait is over at once.
    EXPECT_TRUE(BPrivate::WaitForLoopersStartedSince(mark, In(0)));
    EXPECT_TRUE(BPrivate::WaitForLoopersStartedSince(BPrivate::LooperStartMark(), In(0)));

    earlierGate.Open();
    for (BLooper* done : {looper, earlier}) {
        done->Lock();
        done->Quit();
    }
}

TEST(LooperStarts, ALooperThatIsGoneIsNotWaitedFor) {
    int64 mark = BPrivate::LooperStartMark();
    Gate unused;
    GatedLooper* looper = new GatedLooper(unused);
    // The second message is dropped when the first quits the looper.
    looper->PostMessage('Quit');
    looper->PostMessage('Late');
    looper->Run();
    EXPECT_TRUE(BPrivate::WaitForLoopersStartedSince(mark, In(kWatchdog)));
}

} // namespace
