#include "CommandActuator.h"

#include <Alert.h>
#include <AppDefs.h>
#include <List.h>
#include <Message.h>

#include <cstdint>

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

bool CommandActuator::NextEventTime(const BMessage* keyMsg, const BList* outEvents, int64* when) {
    const BMessage* source =
        outEvents->IsEmpty() ? keyMsg : static_cast<const BMessage*>(outEvents->LastItem());
    int64 last;
    if (source->FindInt64("when", &last) != B_OK)
        return false;
    *when = last < INT64_MAX ? last + 1 : last;
    return true;
}
