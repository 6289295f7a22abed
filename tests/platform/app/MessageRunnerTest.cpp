// Message runners: the copies they send, how far apart, and none once a
// runner is gone.
#include <Looper.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

constexpr auto kWatchdog = std::chrono::seconds(20);

// Notes the time each message arrives.
class TimingLooper : public BLooper {
public:
    TimingLooper() : BLooper("timing") {}

    void MessageReceived(BMessage* message) override {
        std::lock_guard lock(fMutex);
        fArrivals.push_back({message->what, system_time()});
        fChanged.notify_all();
    }

    bool WaitForCount(size_t count) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, kWatchdog, [&] { return fArrivals.size() >= count; });
    }

    bool WaitFor(uint32 what) {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, kWatchdog, [&] {
            return std::any_of(fArrivals.begin(), fArrivals.end(),
                               [&](const Arrival& arrival) { return arrival.what == what; });
        });
    }

    struct Arrival {
        uint32 what;
        bigtime_t when;
    };
    std::vector<Arrival> Arrivals() {
        std::lock_guard lock(fMutex);
        return fArrivals;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<Arrival> fArrivals;
};

class MessageRunnerTest : public testing::Test {
protected:
    void SetUp() override {
        looper = new TimingLooper;
        looper->Run();
    }
    void TearDown() override {
        if (looper->Lock())
            looper->Quit();
    }
    TimingLooper* looper = nullptr;
};

TEST_F(MessageRunnerTest, SendsItsCountOfCopiesAnIntervalApart) {
    const bigtime_t start = system_time();
    BMessage tick('tick');
    BMessageRunner runner(BMessenger(looper), &tick, 20000, 3);
    ASSERT_EQ(runner.InitCheck(), B_OK);
    ASSERT_TRUE(looper->WaitForCount(3));
    // A fourth would be due 20 ms after the third; the end of the count is
    // what a message sent after it shows.
    BMessage after('aftr');
    BMessageRunner last(BMessenger(looper), &after, 60000, 1);
    ASSERT_TRUE(looper->WaitForCount(4));
    const std::vector<TimingLooper::Arrival> arrivals = looper->Arrivals();
    ASSERT_EQ(arrivals.size(), 4u);
    // Each copy is due an interval after the one before was sent.
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(arrivals[i].what, uint32('tick'));
        EXPECT_GE(arrivals[i].when - start, bigtime_t(i + 1) * 20000);
    }
    EXPECT_EQ(arrivals[3].what, uint32('aftr'));
    int32 count = -2;
    EXPECT_EQ(runner.GetInfo(nullptr, &count), B_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(MessageRunnerTest, ADeletedRunnerSendsNoMore) {
    BMessage early('erly');
    {
        BMessageRunner endless(BMessenger(looper), &early, 1000);
        ASSERT_TRUE(looper->WaitForCount(2));
    }
    // Copies sent before the runner went may still wait in the looper's
    // queue; a message sent now arrives after every one of them.
    ASSERT_EQ(BMessenger(looper).SendMessage('sync'), B_OK);
    ASSERT_TRUE(looper->WaitFor('sync'));
    const size_t sent = looper->Arrivals().size();
    BMessage marker('mark');
    BMessageRunner later(BMessenger(looper), &marker, 50000, 1);
    ASSERT_TRUE(looper->WaitForCount(sent + 1));
    const std::vector<TimingLooper::Arrival> arrivals = looper->Arrivals();
    ASSERT_EQ(arrivals.size(), sent + 1);
    EXPECT_EQ(arrivals.back().what, uint32('mark'));
}

TEST_F(MessageRunnerTest, ASetIntervalCountsFromNowAndBadArgumentsAreRefused) {
    BMessage tick('tick');
    BMessageRunner runner(BMessenger(looper), &tick, 10000000, 1);
    const bigtime_t changed = system_time();
    ASSERT_EQ(runner.SetInterval(30000), B_OK);
    ASSERT_TRUE(looper->WaitForCount(1));
    EXPECT_GE(looper->Arrivals()[0].when - changed, 30000);
    EXPECT_EQ(runner.SetInterval(0), B_BAD_VALUE);

    EXPECT_EQ(BMessageRunner(BMessenger(looper), nullptr, 1000).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(BMessenger(looper), &tick, 0).InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BMessageRunner(BMessenger(looper), &tick, 1000, 0).InitCheck(), B_BAD_VALUE);
}

} // namespace
