#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(20);
constexpr const char* kSignature = "application/x-vnd.velnor-test-viewer";

// velnor-app running in a process of its own, its standard output in a pipe.
class SignatureApp {
public:
    explicit SignatureApp(const char* signature) {
        const std::string program =
            std::string(std::getenv("VELNOR_BUILD_DIR")) + "/bin/velnor-app";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(signature), nullptr};
        if (posix_spawn(&fPid, program.c_str(), &actions, nullptr, argv, environ) != 0)
            fPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        fOutput = out[0];
        fcntl(fOutput, F_SETFL, O_NONBLOCK);
    }
    ~SignatureApp() {
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fOutput >= 0)
            close(fOutput);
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

    // Everything printed so far, once it holds the text (or the deadline
    // passed).
    std::string WaitForOutput(const std::string& text) {
        const auto giveUp = Clock::now() + kDeadline;
        while (fPrinted.find(text) == std::string::npos && Clock::now() < giveUp) {
            char buffer[4096];
            const ssize_t count = read(fOutput, buffer, sizeof(buffer));
            if (count > 0)
                fPrinted.append(buffer, static_cast<size_t>(count));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fPrinted;
    }

    // The exit status, or -1 when it did not end before the deadline.
    int WaitForExit() {
        const auto giveUp = Clock::now() + kDeadline;
        while (Clock::now() < giveUp) {
            int status = 0;
            if (waitpid(fPid, &status, WNOHANG) == fPid) {
                fExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    pid_t Pid() const { return fPid; }

private:
    pid_t fPid = -1;
    int fOutput = -1;
    bool fExited = false;
    std::string fPrinted;
};

TEST(SignatureAppTest, ReceivesAndPrintsMessagesSentBySignature) {
    SignatureApp app(kSignature);
    ASSERT_GT(app.Pid(), 0);
    // Signatures are compared without regard to case.
    BMessenger messenger = app.WaitForMessenger("Application/X-Vnd.Velnor-Test-Viewer");
    ASSERT_TRUE(messenger.IsValid());
    EXPECT_EQ(messenger.Team(), app.Pid());

    BMessage message('Tst1');
    message.AddString("greeting", "hello from another process");
    message.AddInt32("count", 42);
    ASSERT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);
    const std::string printed = app.WaitForOutput("hello from another process");
    EXPECT_NE(printed.find("Tst1"), std::string::npos) << printed;
    EXPECT_NE(printed.find("42"), std::string::npos) << printed;

    // The roster leaves a running application alone.
    EXPECT_EQ(be_roster->Launch(kSignature), B_ALREADY_RUNNING);

    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    EXPECT_EQ(app.WaitForExit(), 0);

    status_t status = B_OK;
    BMessenger gone(kSignature, -1, &status);
    EXPECT_EQ(status, B_ERROR);
}

TEST(SignatureAppTest, StopsOnSigtermAndKeepsItsSignatureToItself) {
    SignatureApp app(kSignature);
    ASSERT_TRUE(app.WaitForMessenger(kSignature).IsValid());

    SignatureApp second(kSignature);
    EXPECT_EQ(second.WaitForExit(), 10);

    status_t status = B_ERROR;
    BMessenger otherTeam(kSignature, app.Pid() + 1, &status);
    EXPECT_EQ(status, B_ERROR);

    ASSERT_EQ(kill(app.Pid(), SIGTERM), 0);
    EXPECT_EQ(app.WaitForExit(), 0);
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
    SignatureApp help("--help");
    EXPECT_NE(help.WaitForOutput("usage: velnor-app SIGNATURE").find("usage"), std::string::npos);
    EXPECT_EQ(help.WaitForExit(), 0);
}

} // namespace
