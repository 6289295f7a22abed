// The executor: a looper whose thread runs the asynchronous phase of
// commands (launching, alerts, messages to applications), so that nothing
// slow runs on the input server's thread.
#pragma once

#include <Looper.h>

class CommandExecutor : public BLooper {
public:
    // End it with Lock and Quit.
    CommandExecutor();
    ~CommandExecutor() override;

    // Takes key-down requests carrying "act" (an actuator's archive) and
    // "adata" (its asynchronous data), rebuilds the actuator and runs its
    // KeyEventAsync, which owns the data. Anything else is ignored.
    void MessageReceived(BMessage* message) override;
};
