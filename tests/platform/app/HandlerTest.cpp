// Handlers: names, tokens and membership of a looper.
#include <Handler.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>

namespace {

constexpr bigtime_t kWatchdog = 20000000;

class CountingHandler : public BHandler {
public:
    explicit CountingHandler(std::atomic<int>* count) : BHandler("counting"), fCount(count) {}
    void MessageReceived(BMessage*) override { (*fCount)++; }

private:
    std::atomic<int>* fCount;
};

class SignalLooper : public BLooper {
public:
    void MessageReceived(BMessage*) override { fSignalled = true; }
    bool WaitForSignal() {
        bigtime_t deadline = system_time() + kWatchdog;
        while (!fSignalled && system_time() < deadline)
            snooze(1000);
        return fSignalled;
    }

private:
    std::atomic<bool> fSignalled{false};
};

TEST(HandlerTest, KeepsItsNameAndAUniqueToken) {
    char name[] = "original";
    BHandler named(name);
    name[0] = 'X';
    EXPECT_STREQ(named.Name(), "original");
    EXPECT_EQ(BHandler().Name(), nullptr);

    std::set<int32> tokens;
    for (int i = 0; i < 100; i++) {
        BHandler handler;
        tokens.insert(handler.Token());
    }
    tokens.insert(named.Token());
    EXPECT_EQ(tokens.size(), 101u);
}

TEST(HandlerTest, BelongsToOneLooperAndLeavesItWhenDeleted) {
    std::atomic<int> count{0};
    auto* looper = new SignalLooper;
    auto* other = new SignalLooper;
    auto* handler = new CountingHandler(&count);
    EXPECT_EQ(handler->Looper(), nullptr);
    looper->AddHandler(handler);
    EXPECT_EQ(handler->Looper(), looper);
    other->AddHandler(handler);
    EXPECT_EQ(handler->Looper(), looper) << "a handler belongs to one looper";
    EXPECT_FALSE(other->RemoveHandler(handler));

    BMessenger toHandler(handler);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(toHandler.SendMessage('ONE '), B_OK);
    bigtime_t deadline = system_time() + kWatchdog;
    while (count == 0 && system_time() < deadline)
        snooze(1000);
    ASSERT_EQ(count, 1);
    // Deleting the handler takes it out of its looper: what is still sent
    // to it reaches nobody, and nothing touches the deleted handler.
    ASSERT_TRUE(looper->Lock());
    delete handler;
    looper->Unlock();
    ASSERT_EQ(toHandler.SendMessage('TWO '), B_OK);
    ASSERT_EQ(BMessenger(looper).SendMessage('DONE'), B_OK);
    ASSERT_TRUE(looper->WaitForSignal());
    EXPECT_EQ(count, 1);

    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    ASSERT_TRUE(other->Lock());
    other->Quit();
}

} // namespace
