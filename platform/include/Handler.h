// BHandler: receives messages inside a looper.
#pragma once

#include <SupportDefs.h>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();

    // Called on the looper's thread, with the looper locked, one message at a
    // time. The default ignores the message.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    const char* Name() const;
    // Identifies the handler inside its looper; used by messengers.
    int32 Token() const { return fToken; }

    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

private:
    friend class BLooper;

    char* fName;
    BLooper* fLooper = nullptr;
    int32 fToken;
};
