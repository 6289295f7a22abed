// BLooper: a thread with a message queue. The queue is a port (OS.h), so
// messengers in other processes can post to it.
#pragma once

#include <Handler.h>
#include <OS.h>

#define B_LOOPER_PORT_DEFAULT_CAPACITY 200

class BMessage;

class BLooper : public BHandler {
public:
    // The looper is created locked by its creator and unlocked by Run.
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                     int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
    ~BLooper() override;

    // Starts the thread that hands queued messages, in arrival order, to
    // DispatchMessage. Answers the thread's id or an error.
    virtual thread_id Run();
    // Called with the looper locked, from any thread: ends the thread, drops
    // what is still queued and deletes the looper. From the looper's own
    // thread it returns to the loop, which then ends.
    virtual void Quit();

    // Queues a copy of message (also before Run). B_OK, or an error when the
    // queue stays full or the looper is gone.
    status_t PostMessage(uint32 command);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(BMessage* message, BHandler* handler);

    bool Lock();
    void Unlock();
    bool IsLocked() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    BHandler* PreferredHandler() const;

    // Calls handler->MessageReceived(message). Runs with the looper locked.
    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    BMessage* CurrentMessage() const;
    thread_id Thread() const;
    port_id Port() const;
};
