// A real application for tests, run in this process on a thread of its
// own: it registers a signature, keeps a copy of every message it receives,
// and can be made to stop reading its queue, as a hung program does, until
// it is told to go on.
#pragma once

#include <AppDefs.h>
#include <Application.h>
#include <Message.h>
#include <Messenger.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class StallingApplication {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kDeadline{30};

    // Answers once the application runs; Registered() says whether it could
    // take the signature.
    explicit StallingApplication(const char* signature) {
        fThread = std::thread([this, signature] {
            App app(signature, this);
            {
                std::lock_guard<std::mutex> guard(fLock);
                fMessenger = BMessenger(&app);
                fRegistered = app.InitCheck() == B_OK;
                fStarted = true;
            }
            fChanged.notify_all();
            app.Run();
        });
        std::unique_lock<std::mutex> guard(fLock);
        fChanged.wait(guard, [this] { return fStarted; });
    }

    ~StallingApplication() {
        Resume();
        fMessenger.SendMessage(B_QUIT_REQUESTED);
        fThread.join();
    }

    bool Registered() const { return fRegistered; }

    // Makes the application stop at the next message it takes and waits
    // until it has; what arrives from then on stays in its queue.
    bool Stall() {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fStallNext = true;
        }
        if (fMessenger.SendMessage('stal') != B_OK)
            return false;
        std::unique_lock<std::mutex> guard(fLock);
        return fChanged.wait_until(guard, Clock::now() + kDeadline, [this] { return fStalled; });
    }

    // Sends messages of code what until the queue takes no more; answers how
    // many it took.
    int FillQueue(uint32 what) {
        BMessage message(what);
        int sent = 0;
        while (fMessenger.SendMessage(&message, nullptr, 0) == B_OK)
            sent++;
        return sent;
    }

    void Resume() {
        {
            std::lock_guard<std::mutex> guard(fLock);
            fStallNext = false;
            fStalled = false;
        }
        fChanged.notify_all();
    }

    // Lets it read again and waits until it has read everything sent to it
    // before; answers the codes of all it has received, in order (nothing
    // when it does not catch up in time).
    std::vector<uint32> ResumeAndCatchUp() {
        Resume();
        BMessage marker(kCaughtUp);
        if (fMessenger.SendMessage(&marker, nullptr, B_INFINITE_TIMEOUT) != B_OK ||
            !WaitForCount(kCaughtUp, 1))
            return {};
        std::vector<uint32> codes;
        for (const BMessage& message : Received())
            codes.push_back(message.what);
        return codes;
    }

    // Waits until count messages of code what have been received.
    bool WaitForCount(uint32 what, size_t count) {
        std::unique_lock<std::mutex> guard(fLock);
        return fChanged.wait_until(guard, Clock::now() + kDeadline,
                                   [&] { return CountLocked(what) >= count; });
    }

    std::vector<BMessage> Received() {
        std::lock_guard<std::mutex> guard(fLock);
        return fReceived;
    }

    StallingApplication(const StallingApplication&) = delete;
    StallingApplication& operator=(const StallingApplication&) = delete;

private:
    static constexpr uint32 kCaughtUp = 'cght';

    class App : public BApplication {
    public:
        App(const char* signature, StallingApplication* owner)
            : BApplication(signature), fOwner(owner) {}

        void DispatchMessage(BMessage* message, BHandler* handler) override {
            fOwner->Receive(*message);
            BApplication::DispatchMessage(message, handler);
        }

    private:
        StallingApplication* fOwner;
    };

    void Receive(const BMessage& message) {
        std::unique_lock<std::mutex> guard(fLock);
        fReceived.push_back(message);
        if (fStallNext) {
            fStallNext = false;
            fStalled = true;
        }
        fChanged.notify_all();
        fChanged.wait(guard, [this] { return !fStalled; });
    }

    size_t CountLocked(uint32 what) const {
        size_t count = 0;
        for (const BMessage& message : fReceived)
            count += message.what == what ? 1 : 0;
        return count;
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    std::thread fThread;
    BMessenger fMessenger;
    bool fStarted = false;
    bool fRegistered = false;
    bool fStallNext = false;
    bool fStalled = false;
    std::vector<BMessage> fReceived;
};
