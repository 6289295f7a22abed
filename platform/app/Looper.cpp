// A looper's queue is a port: messages posted here and messages sent by
// messengers in other processes arrive the same way, as flattened messages
// whose port code is the token of the handler they are for (-1: the
// preferred handler), so there is one queue and one order. The looper's
// thread takes them from the port in memory, never through a socket.
#include <Looper.h>

#include <LocalPort.h>
#include <LooperStarts.h>
#include <PortTable.h>

#include <Message.h>
#include <Messenger.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <pthread.h>
#include <string>

namespace {

constexpr int32 kPreferredHandlerToken = -1;

port_id CreateLooperPort(const char* name, int32 capacity) {
    std::string portName = std::string("looper ") + (name != nullptr ? name : "");
    return create_port(capacity > 0 ? capacity : B_LOOPER_PORT_DEFAULT_CAPACITY, portName.c_str());
}

// A pointer field means something only in the process that added it; one
// that arrives from another process would let that process choose what
// memory a handler touches (the command executor frees "adata", say).
bool HoldsPointers(const BMessage& message) {
    const char* name;
    type_code type;
    int32 count;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        if (type == B_POINTER_TYPE)
            return true;
        if (type != B_MESSAGE_TYPE)
            continue;
        BMessage nested;
        for (int32 index = 0; index < count; index++) {
            if (message.FindMessage(name, index, &nested) == B_OK && HoldsPointers(nested))
                return true;
        }
    }
    return false;
}

} // namespace

BLooper::BLooper(const char* name, int32, int32 portCapacity)
    : BHandler(name), fPort(CreateLooperPort(name, portCapacity)) {
    fLock.Lock();
    fLooper = this;
    fHandlers.push_back(this);
}

BLooper::~BLooper() {
    if (fThread.joinable() && !OnOwnThread())
        StopThread();
    if (fThread.joinable())
        fThread.detach();
    delete_port(fPort);
    for (BHandler* handler : fHandlers)
        handler->fLooper = nullptr;
    if (fProgress != nullptr)
        BPrivate::NoteLooperGone(*fProgress);
}

thread_id BLooper::Run() {
    if (fThread.joinable() || fThreadId >= 0)
        return B_BAD_VALUE;
    if (fPort < 0)
        return fPort;
    // The new thread waits until Run is done with the looper: once it
    // loops, a handler may quit and delete the looper at any moment.
    fProgress = BPrivate::NoteLooperRun(fPort);
    std::promise<void> started;
    std::future<void> hasStarted = started.get_future();
    std::promise<void> go;
    fThread = std::thread([this, started = std::move(started), mayGo = go.get_future()]() mutable {
        fThreadId = find_thread(nullptr);
        fThreadIdentity = std::this_thread::get_id();
        started.set_value();
        mayGo.wait();
        Loop();
    });
    hasStarted.wait();
    thread_id thread = fThreadId;
    if (fCreatorHoldsLock && fLock.IsLocked()) {
        fCreatorHoldsLock = false;
        fLock.Unlock();
    }
    go.set_value();
    return thread;
}

bool BLooper::OnOwnThread() const {
    return fThreadIdentity.load() == std::this_thread::get_id();
}

void BLooper::Loop() {
    std::string threadName = Name() != nullptr ? Name() : "looper";
    pthread_setname_np(pthread_self(), threadName.substr(0, 15).c_str());

    std::shared_ptr<BPrivate::LocalPort> port = BPrivate::FindLocalPort(fPort);
    // Its own reference: a handler may delete the looper.
    std::shared_ptr<BPrivate::LooperProgress> progress = fProgress;
    while (port != nullptr && !fQuitting) {
        BPrivate::PortMessage queued;
        // Fails once Quit deleted the port.
        if (port->Take(&queued, B_INFINITE_TIMEOUT) != B_OK)
            break;
        // Counted once the message is dealt with, whichever way.
        struct Handled {
            BPrivate::LooperProgress& progress;
            ~Handled() { BPrivate::NoteMessageHandled(progress); }
        } handled{*progress};
        BMessage message;
        if (message.Unflatten(queued.body.data(), ssize_t(queued.body.size())) != B_OK) {
            fprintf(stderr, "velnor: looper %s: dropped a message that does not unflatten\n",
                    threadName.c_str());
            continue;
        }
        if (queued.sender != current_team() && HoldsPointers(message)) {
            fprintf(stderr,
                    "velnor: looper %s: refused a message with pointer fields from process %d\n",
                    threadName.c_str(), int(queued.sender));
            continue;
        }
        if (!fLock.LockUnless(fQuitting))
            break;
        BHandler* handler = HandlerForToken(queued.code);
        if (handler != nullptr) {
            fCurrentMessage = &message;
            DispatchMessage(&message, handler);
            fCurrentMessage = nullptr;
        }
        bool quit = fQuitFromLoop;
        fLock.Unlock();
        if (quit) {
            // Quit was called by a handler: nobody waits for this thread.
            fThread.detach();
            delete this;
            return;
        }
    }
}

void BLooper::StopThread() {
    fQuitting = true;
    // Wakes the thread where it waits: for a message, or for the lock that
    // the quitting thread holds.
    delete_port(fPort);
    fLock.WakeWaiters();
    fThread.join();
}

void BLooper::Quit() {
    if (OnOwnThread()) {
        fQuitFromLoop = true;
        return;
    }
    if (!fLock.IsLocked())
        fLock.Lock();
    if (fThread.joinable())
        StopThread();
    delete this;
}

status_t BLooper::PostMessage(uint32 command) {
    BMessage message(command);
    return PostMessage(&message, nullptr);
}

status_t BLooper::PostMessage(BMessage* message) {
    return PostMessage(message, nullptr);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler) {
    if (message == nullptr)
        return B_BAD_VALUE;
    if (handler != nullptr && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    BMessenger target;
    target.fTeam = current_team();
    target.fPort = fPort;
    target.fHandlerToken = handler != nullptr ? handler->Token() : kPreferredHandlerToken;
    return target.SendMessage(message, nullptr, OnOwnThread() ? 0 : B_INFINITE_TIMEOUT);
}

bool BLooper::Lock() {
    return fLock.Lock();
}

void BLooper::Unlock() {
    fLock.Unlock();
}

bool BLooper::IsLocked() const {
    return fLock.IsLocked();
}

void BLooper::AddHandler(BHandler* handler) {
    if (handler == nullptr)
        return;
    Lock();
    if (handler->fLooper == nullptr) {
        handler->fLooper = this;
        fHandlers.push_back(handler);
    }
    Unlock();
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (handler == nullptr || handler == this)
        return false;
    Lock();
    auto found = std::find(fHandlers.begin(), fHandlers.end(), handler);
    bool removed = found != fHandlers.end();
    if (removed) {
        fHandlers.erase(found);
        handler->fLooper = nullptr;
    }
    Unlock();
    return removed;
}

BHandler* BLooper::PreferredHandler() const {
    return const_cast<BLooper*>(this);
}

BHandler* BLooper::HandlerForToken(int32 token) const {
    if (token == kPreferredHandlerToken)
        return PreferredHandler();
    for (BHandler* handler : fHandlers) {
        if (handler->Token() == token)
            return handler;
    }
    return nullptr;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler) {
    handler->MessageReceived(message);
}

BMessage* BLooper::CurrentMessage() const {
    return fCurrentMessage;
}

thread_id BLooper::Thread() const {
    return fThreadId;
}

port_id BLooper::Port() const {
    return fPort;
}
