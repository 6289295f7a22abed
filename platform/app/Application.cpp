#include <Application.h>

#include <AppDefs.h>
#include <ApplicationRegistry.h>
#include <Message.h>

BApplication* be_app = nullptr;

BApplication::BApplication(const char* signature)
    : BLooper(signature), fSignature(signature != nullptr ? signature : ""),
      fInitStatus(B_NO_INIT) {
    Register();
}

BApplication::BApplication(const char* signature, status_t* error) : BApplication(signature) {
    if (error != nullptr)
        *error = fInitStatus;
}

BApplication::~BApplication() {
    // Waits out a message being handled and keeps the loop from starting
    // another while this part of the object goes; the looper's destructor
    // then ends the loop.
    Lock();
    if (fInitStatus == B_OK)
        BPrivate::UnregisterApplication(fSignature.c_str(), Port());
    if (be_app == this)
        be_app = nullptr;
}

void BApplication::Register() {
    if (Port() < 0) {
        fInitStatus = Port();
        return;
    }
    fInitStatus = BPrivate::RegisterApplication(fSignature.c_str(), Port());
    if (be_app == nullptr)
        be_app = this;
}

thread_id BApplication::Run() {
    const thread_id thread = BLooper::Run();
    if (thread < 0)
        return thread;
    std::unique_lock<std::mutex> guard(fQuitLock);
    fQuitCondition.wait(guard, [this] { return fQuitting; });
    return thread;
}

void BApplication::Quit() {
    std::lock_guard<std::mutex> guard(fQuitLock);
    fQuitting = true;
    fQuitCondition.notify_all();
}

bool BApplication::QuitRequested() {
    return true;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    BLooper::DispatchMessage(message, handler);
}
