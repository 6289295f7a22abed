// The beep command.
#pragma once

#include "CommandActuator.h"

// Sounds the system beep on every key-down and swallows every event.
class BeepCommandActuator : public CommandActuator {
public:
    BeepCommandActuator(int32 argc, char** argv);
    explicit BeepCommandActuator(BMessage* archive);
    ~BeepCommandActuator() override;

    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;

    static BArchivable* Instantiate(BMessage* archive);
};
