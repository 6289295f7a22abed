#include "BeepCommandActuator.h"

#include <AppDefs.h>
#include <Beep.h>
#include <Message.h>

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
