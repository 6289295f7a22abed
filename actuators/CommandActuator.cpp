#include "CommandActuator.h"

#include <Alert.h>
#include <AppDefs.h>
#include <Message.h>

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

void CommandActuator::ShowErrorAlert(const char* title, const char* text) {
    BAlert* alert = new BAlert(title, text, "Okay", NULL, NULL, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go(NULL);
}
