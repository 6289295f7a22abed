// BLooper: a thread with a message queue. The queue is a port (OS.h), so
// messengers in other processes can post to it.
#pragma once

#include <Handler.h>
#include <Locker.h>
#include <OS.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BMessage;
namespace BPrivate {
struct LooperProgress;
}

class BLooper : public BHandler {
public:
    // The looper is created locked by its creator and unlocked by Run.
    // Its queue is a port of portCapacity messages (the default when not
    // positive). priority is accepted for the platform's shape; the thread
    // runs at the process's own priority.
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                     int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    // End a running looper with Lock and Quit rather than delete.
    ~BLooper() override;

    // Starts the thread that hands queued messages, in arrival order, to
    // DispatchMessage, and gives up the creator's lock when the creator
    // calls it. Answers the thread's id, or an error (B_BAD_VALUE when
    // already run, the port's error when the queue could not be made).
    virtual thread_id Run();
    // Called with the looper locked, from any thread: ends the thread, drops
    // what is still queued and deletes the looper. From the looper's own
    // thread it returns to the loop, which then ends and deletes the looper.
    // Called unlocked from another thread, it takes the lock first.
    virtual void Quit();

    // Queues a copy of message (also before Run) for handler, which must
    // belong to this looper (B_MISMATCHED_VALUES), or for the preferred
    // handler. From another thread it waits for room in the queue; from the
    // looper's own thread it cannot, and answers B_TIMED_OUT when the queue
    // is full. B_BAD_PORT_ID once the looper is gone.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(BMessage* message, BHandler* handler);

    // The looper's recursive lock, held while a message is dispatched.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // Handlers receive messages addressed to their token. AddHandler
    // ignores a handler that belongs to another looper.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    BHandler* PreferredHandler() const;

    // Calls handler->MessageReceived(message). Runs with the looper locked.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    // The message being dispatched, on the looper's thread; else NULL.
    BMessage* CurrentMessage() const;
    thread_id Thread() const;
    port_id Port() const;

private:
    void Loop();
    // From another thread: ends the loop and waits for its thread.
    void StopThread();
    BHandler* HandlerForToken(int32 token) const;
    bool OnOwnThread() const;

    BLocker fLock;
    const port_id fPort;
    std::thread fThread;
    std::atomic<thread_id> fThreadId{-1};
    std::atomic<std::thread::id> fThreadIdentity;
    std::atomic<bool> fQuitting{false};
    // Set by Quit on the looper's own thread; read there after dispatch.
    bool fQuitFromLoop = false;
    bool fCreatorHoldsLock = true;
    BMessage* fCurrentMessage = nullptr;
    // How far the thread is with its queue (LooperStarts.h); set by Run.
    std::shared_ptr<BPrivate::LooperProgress> fProgress;
    // Guarded by fLock.
    std::vector<BHandler*> fHandlers;
};
