#include "MIMEHandlerCommandActuator.h"

#include <Errors.h>
#include <Message.h>
#include <Roster.h>

MIMEHandlerCommandActuator::MIMEHandlerCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fMimeType(argc >= 2 ? argv[1] : "") {}

MIMEHandlerCommandActuator::MIMEHandlerCommandActuator(BMessage* archive)
    : CommandActuator(archive) {
    const char* type = NULL;
    if (archive->FindString("mimeType", &type) == B_OK)
        fMimeType = type;
}

MIMEHandlerCommandActuator::~MIMEHandlerCommandActuator() = default;

status_t MIMEHandlerCommandActuator::Archive(BMessage* into, bool deep) const {
    const status_t status = CommandActuator::Archive(into, deep);
    into->AddString("mimeType", fMimeType.String());
    return status;
}

filter_result MIMEHandlerCommandActuator::KeyEvent(const BMessage* keyMsg, BList*, void** asyncData,
                                                   BMessage*) {
    if (IsKeyDown(keyMsg))
        *asyncData = AsyncMarker();
    return B_SKIP_MESSAGE;
}

void MIMEHandlerCommandActuator::KeyEventAsync(const BMessage*, void*) {
    if (be_roster == NULL)
        return;
    const status_t status = be_roster->Launch(fMimeType.String());
    if (status == B_OK || status == B_ALREADY_RUNNING)
        return;
    BString text("Can't launch handler for ");
    text += fMimeType;
    text += ", no such MIME type exists.  Please check your Velnor settings.";
    ShowErrorAlert("Velnor MIME Launcher Error", text.String());
}

BArchivable* MIMEHandlerCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MIMEHandlerCommandActuator"))
        return NULL;
    return new MIMEHandlerCommandActuator(archive);
}
