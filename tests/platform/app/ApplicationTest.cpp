#include <Application.h>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

constexpr const char* kSignature = "application/x-vnd.velnor-application-test";

// Refuses the first quit request, accepts the second.
class StubbornApplication : public BApplication {
public:
    StubbornApplication() : BApplication(kSignature) {}

    bool QuitRequested() override { return ++fRequests > 1; }
    void MessageReceived(BMessage* message) override {
        if (message->what == 'ping')
            fPings++;
    }

    std::atomic<int> fRequests{0};
    std::atomic<int> fPings{0};
};

TEST(ApplicationTest, RunReturnsOnceAQuitRequestIsGranted) {
    StubbornApplication* application = new StubbornApplication;
    ASSERT_EQ(application->InitCheck(), B_OK);
    EXPECT_EQ(be_app, application);

    status_t status = B_ERROR;
    BMessenger messenger(kSignature, -1, &status);
    ASSERT_EQ(status, B_OK);
    // Queued before Run: handled once the loop starts.
    ASSERT_EQ(messenger.SendMessage('ping'), B_OK);
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);

    // Run belongs to the creating thread; a watchdog ends it should the
    // quit request never be granted.
    std::promise<void> ran;
    std::thread watchdog([application, done = ran.get_future()] {
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "Run did not return";
            application->Quit();
        }
    });
    EXPECT_GE(application->Run(), 0);
    ran.set_value();
    watchdog.join();
    EXPECT_EQ(application->fPings, 1);
    EXPECT_EQ(application->fRequests, 2);
    delete application;

    EXPECT_EQ(be_app, nullptr);
    BMessenger gone(kSignature, -1, &status);
    EXPECT_EQ(status, B_ERROR);
}

TEST(ApplicationTest, SignatureIsHeldByOneApplicationAtATime) {
    BApplication* first = new BApplication(kSignature);
    ASSERT_EQ(first->InitCheck(), B_OK);
    status_t status = B_OK;
    BApplication* second = new BApplication(kSignature, &status);
    EXPECT_EQ(status, B_ALREADY_RUNNING);

    BMessenger messenger(kSignature, -1, &status);
    ASSERT_EQ(status, B_OK);
    EXPECT_EQ(messenger, BMessenger(nullptr, first));
    // Ending the one that was refused leaves the registration alone.
    delete second;
    BMessenger still(kSignature, -1, &status);
    EXPECT_EQ(status, B_OK);
    delete first;

    BApplication* third = new BApplication(kSignature);
    EXPECT_EQ(third->InitCheck(), B_OK);
    delete third;
}

TEST(ApplicationTest, UnusableSignaturesAreRefused) {
    for (const std::string& signature : {std::string(), std::string(300, 'a')}) {
        BApplication* application = new BApplication(signature.c_str());
        EXPECT_EQ(application->InitCheck(), B_BAD_VALUE) << signature.size();
        delete application;
    }
    BApplication* unnamed = new BApplication(nullptr);
    EXPECT_EQ(unnamed->InitCheck(), B_BAD_VALUE);
    delete unnamed;
}

} // namespace
