// The command that runs several commands for one key.
#pragma once

#include "CommandActuator.h"

#include <List.h>

// Runs its sub-actuators in order on the same event. Each word after the
// keyword is a complete command text of its own, so a multi command may hold
// other multi commands. Its asynchronous data is a BList whose entry i is
// sub-actuator i's data, or NULL where that one handed back none.
class MultiCommandActuator : public CommandActuator {
public:
    // Builds one sub-actuator per word after the first; a word the factory
    // makes nothing of is reported on standard output and left out.
    MultiCommandActuator(int32 argc, char** argv);
    // Rebuilds the sub-actuators from "subs", leaving out any that does not
    // instantiate as an actuator.
    explicit MultiCommandActuator(BMessage* archive);
    ~MultiCommandActuator() override;

    // Adds one "subs" message per sub-actuator, archived with the same deep
    // flag; the first sub-actuator that fails ends it with its error.
    status_t Archive(BMessage* into, bool deep = true) const override;
    // Dispatches the event when any sub-actuator does, else swallows it.
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    // Hands each sub-actuator back its own data and frees the list.
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    static BArchivable* Instantiate(BMessage* archive);

    MultiCommandActuator(const MultiCommandActuator&) = delete;
    MultiCommandActuator& operator=(const MultiCommandActuator&) = delete;

private:
    CommandActuator* SubActuatorAt(int32 index) const;

    BList subActuators;
};
