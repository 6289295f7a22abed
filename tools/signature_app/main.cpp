// velnor-app: a stand-in for any application that hotkeys send messages
// to. It registers the signature given on its command line and prints every
// message it receives, as a readable dump, until it is stopped with SIGINT,
// SIGTERM or a B_QUIT_REQUESTED message.
#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <thread>

namespace {

constexpr int kUsageError = 5;
constexpr int kFailure = 10;

void PrintUsage(FILE* stream) {
    std::fputs("Usage: velnor-app SIGNATURE\n"
               "\n"
               "Registers SIGNATURE (e.g. application/x-vnd.demo-viewer) so that messages can\n"
               "be sent to it, says \"velnor-app: running as SIGNATURE\" on standard error once\n"
               "they can, and prints every message it receives on standard output until it\n"
               "is stopped (Ctrl-C, SIGTERM or a B_QUIT_REQUESTED message).\n"
               "\n"
               "  --help  show this help\n",
               stream);
}

class PrintingApplication : public BApplication {
public:
    explicit PrintingApplication(const char* signature) : BApplication(signature) {}

    void DispatchMessage(BMessage* message, BHandler* handler) override {
        message->PrintToStream();
        std::fflush(stdout);
        BApplication::DispatchMessage(message, handler);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        PrintUsage(stderr);
        return kUsageError;
    }

    // Blocked before any thread starts, so that every thread inherits the
    // mask and only the waiting thread below takes the signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    PrintingApplication* application = new PrintingApplication(argv[1]);
    if (application->InitCheck() != B_OK) {
        std::fprintf(stderr, "velnor-app: cannot register %s: %s\n", argv[1],
                     strerror_status(application->InitCheck()));
        delete application;
        return kFailure;
    }
    std::fprintf(stderr, "velnor-app: running as %s\n", argv[1]);

    // Through a messenger: once the application is gone, the request just
    // finds no port.
    const BMessenger self(application);
    std::thread([self, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        self.SendMessage(B_QUIT_REQUESTED);
    }).detach();

    const thread_id loop = application->Run();
    delete application;
    if (loop < 0) {
        std::fprintf(stderr, "velnor-app: cannot run: %s\n", strerror_status(loop));
        return kFailure;
    }
    return 0;
}
