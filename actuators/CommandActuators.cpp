#include "CommandActuators.h"

#include <AppDefs.h>
#include <Beep.h>
#include <Message.h>

// CommandActuator

CommandActuator::CommandActuator(int32, char**) {}

CommandActuator::CommandActuator(BMessage* archive) : BArchivable(archive) {}

CommandActuator::~CommandActuator() = default;

status_t CommandActuator::Archive(BMessage* into, bool deep) const {
    return BArchivable::Archive(into, deep);
}

filter_result CommandActuator::KeyEvent(const BMessage*, BList*, void**, BMessage*) {
    return B_SKIP_MESSAGE;
}

void CommandActuator::KeyEventAsync(const BMessage*, void*) {}

bool CommandActuator::IsKeyDown(const BMessage* keyMsg) {
    return keyMsg->what == B_KEY_DOWN || keyMsg->what == B_UNMAPPED_KEY_DOWN;
}

// BeepCommandActuator

BeepCommandActuator::BeepCommandActuator(int32 argc, char** argv) : CommandActuator(argc, argv) {}

BeepCommandActuator::BeepCommandActuator(BMessage* archive) : CommandActuator(archive) {}

BeepCommandActuator::~BeepCommandActuator() = default;

status_t BeepCommandActuator::Archive(BMessage* into, bool deep) const {
    return CommandActuator::Archive(into, deep);
}

filter_result BeepCommandActuator::KeyEvent(const BMessage* keyMsg, BList*, void**, BMessage*) {
    // Repeats of a held key are key-downs too, and beep each time.
    if (IsKeyDown(keyMsg))
        beep();
    return B_SKIP_MESSAGE;
}

BArchivable* BeepCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "BeepCommandActuator"))
        return NULL;
    return new BeepCommandActuator(archive);
}
