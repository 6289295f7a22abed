// The command that sends a message to a running application.
#pragma once

#include "CommandActuator.h"

#include <Message.h>
#include <String.h>

// Sends one fixed message, code and typed fields, to the application
// running under a signature. The key press only asks for the asynchronous
// phase; the lookup and the send happen on the executor's thread.
class SendMessageCommandActuator : public CommandActuator {
public:
    // After the keyword: the target's signature, the message code ('abcd',
    // 0x1234 or 1234) and then one field per word: a bare name is a bool
    // true, name=value a string, name:type=value a field of that type
    // (string, int8, int16, int32, int64, bool, float, double, point as x,y
    // or rect as left,top,right,bottom; any other type a string).
    SendMessageCommandActuator(int32 argc, char** argv);
    explicit SendMessageCommandActuator(BMessage* archive);
    ~SendMessageCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;

    // Reads up to count comma-separated numbers of text into values; a
    // number the text does not supply keeps the value it had.
    void ParseFloatArgs(float* values, int count, const char* text) const;

    // Asks for the asynchronous phase on a key-down; swallows every event.
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    // Sends the message when its target runs, or shows an alert when the
    // command names no target. A target whose queue stays full for a second
    // loses this message, so that one application that stopped reading
    // cannot hold up every later command.
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    void AddField(const char* word);

    BString fSignature;
    BMessage fMessage;
};
