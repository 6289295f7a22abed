// The command that starts the preferred application of a MIME type.
#pragma once

#include "CommandActuator.h"

#include <String.h>

// Made from "*LaunchHandler TYPE". Key-down asks for the asynchronous phase,
// which starts the type's preferred application on the executor's thread;
// every event of the key is swallowed.
class MIMEHandlerCommandActuator : public CommandActuator {
public:
    // The type is the second word; without one it is empty.
    MIMEHandlerCommandActuator(int32 argc, char** argv);
    // The type is the "mimeType" string, empty when there is none.
    explicit MIMEHandlerCommandActuator(BMessage* archive);
    ~MIMEHandlerCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    // Starts the application, or shows an alert when that fails for any
    // reason but the application running already.
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    static BArchivable* Instantiate(BMessage* archive);

private:
    BString fMimeType;
};
