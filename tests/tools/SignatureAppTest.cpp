#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include "../input_server/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);
constexpr const char* kSignature = "application/x-vnd.velnor-test-viewer";

// velnor-app with one argument, run in a process of its own.
std::vector<std::string> AppCommand(const char* argument) {
    return {std::string(std::getenv("VELNOR_BUILD_DIR")) + "/bin/velnor-app", argument};
}

// A messenger to the app once it has registered, or an invalid one.
BMessenger WaitForMessenger(const char* signature) {
    const auto giveUp = Clock::now() + kDeadline;
    while (Clock::now() < giveUp) {
        status_t status = B_ERROR;
        BMessenger messenger(signature, -1, &status);
        if (status == B_OK)
            return messenger;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return BMessenger();
}

TEST(SignatureAppTest, ReceivesAndPrintsMessagesSentBySignature) {
    ChildProcess app(AppCommand(kSignature));
    ASSERT_GT(app.Pid(), 0);
    // Signatures are compared without regard to case.
    BMessenger messenger = WaitForMessenger("Application/X-Vnd.Velnor-Test-Viewer");
    ASSERT_TRUE(messenger.IsValid());
    EXPECT_EQ(messenger.Team(), app.Pid());

    BMessage message('Tst1');
    message.AddString("greeting", "hello from another process");
    message.AddInt32("count", 42);
    ASSERT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
    EXPECT_TRUE(app.WaitForOutput("hello from another process"));
    const std::string printed = app.Output();
    EXPECT_NE(printed.find("Tst1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("42"), std::string::npos) << printed;

    // The roster leaves a running application alone.
    EXPECT_EQ(be_roster->Launch(kSignature), B_ALREADY_RUNNING);

    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    EXPECT_EQ(app.Finish(), 0);

    status_t status = B_OK;
    BMessenger gone(kSignature, -1, &status);
    EXPECT_EQ(status, B_ERROR);
}

TEST(SignatureAppTest, StopsOnSigtermAndKeepsItsSignatureToItself) {
    ChildProcess app(AppCommand(kSignature));
    ASSERT_TRUE(WaitForMessenger(kSignature).IsValid());

    ChildProcess second(AppCommand(kSignature));
    EXPECT_EQ(second.Finish(), 10);

    status_t status = B_ERROR;
    BMessenger otherTeam(kSignature, app.Pid() + 1, &status);
    EXPECT_EQ(status, B_ERROR);

    ASSERT_EQ(kill(app.Pid(), SIGTERM), 0);
    EXPECT_EQ(app.Finish(), 0);
}

TEST(SignatureAppTest, UnknownSignaturesAnswerAnError) {
    const struct {
        const char* signature;
        status_t expected;
    } rows[] = {
        {"application/x-vnd.nobody-runs-this", B_ERROR},
        {"../../ports/1", B_ERROR},
        {"", B_ERROR},
        {nullptr, B_BAD_VALUE},
    };
    for (const auto& row : rows) {
        status_t status = B_OK;
        BMessenger messenger(row.signature, -1, &status);
        EXPECT_EQ(status, row.expected) << (row.signature ? row.signature : "NULL");
        EXPECT_FALSE(messenger.IsValid());
    }
}

TEST(SignatureAppTest, AsksForASignature) {
    ChildProcess help(AppCommand("--help"));
    EXPECT_TRUE(help.WaitForOutput("Usage: velnor-app SIGNATURE")) << help.Output();
    EXPECT_EQ(help.Finish(), 0);
}

} // namespace
