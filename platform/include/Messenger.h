// BMessenger: names a handler of a looper, in this process or another one of
// the same user, and delivers copies of messages to it. A messenger is plain
// data: it can be copied, added to a message (B_MESSENGER_TYPE) and used in
// another process.
#pragma once

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    // An invalid messenger.
    BMessenger();
    // Targets handler in its looper (or looper's preferred handler when
    // handler is NULL). Invalid when neither names a looper; the status, if
    // asked for, says why.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);
    // Targets the running application registered under signature (team -1:
    // any team). B_BAD_VALUE for a NULL signature, B_ERROR when none runs.
    BMessenger(const char* signature, team_id team = -1, status_t* result = nullptr);
    BMessenger(const BMessenger& other);
    ~BMessenger();
    BMessenger& operator=(const BMessenger& other);
    bool operator==(const BMessenger& other) const;
    bool operator!=(const BMessenger& other) const { return !(*this == other); }

    // True while the target's port exists.
    bool IsValid() const;
    bool IsTargetLocal() const;
    team_id Team() const { return fTeam; }

    // Delivers a copy of message to the target, waiting at most timeout
    // microseconds for room in its queue (B_INFINITE_TIMEOUT: no limit).
    // replyTo is accepted for the platform's shape and must be NULL. Answers
    // B_OK, B_TIMED_OUT, B_BAD_PORT_ID for a target that is gone,
    // B_PORT_OWNER_BUSY for one too busy to take it in that time, or another
    // error.
    status_t SendMessage(const BMessage* message, BHandler* replyTo = nullptr,
                         bigtime_t timeout = -1) const;
    status_t SendMessage(uint32 command, BHandler* replyTo = nullptr) const;
    // Delivers copies of the messages in order, as SendMessage without a
    // timeout would one after the other, except that each is handed on
    // before the target's process has answered for the ones before it: one
    // wait for another process in all, not one a message. results[i] is
    // what SendMessage would answer for messages[i]; each message is sent
    // whatever became of the ones before it.
    void SendMessagesInOrder(const BMessage* const* messages, size_t count,
                             status_t* results) const;

private:
    friend class BMessage;
    friend class BLooper;

    // The flattened form of a messenger is these fields, in this order, as
    // little-endian int32 values (see docs/flattened-message.md).
    team_id fTeam = -1;       // the owning process
    port_id fPort = -1;       // the looper's port
    int32 fHandlerToken = -1; // the handler within that looper; -1: preferred
};
