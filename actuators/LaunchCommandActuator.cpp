#include "LaunchCommandActuator.h"

#include <Message.h>
#include <ParseCommandLine.h>
#include <Roster.h>
#include <String.h>

#include <vector>

namespace {

const char* const kLauncherErrorTitle = "Velnor Launcher Error";

} // namespace

LaunchCommandActuator::LaunchCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), fArgv(NULL), fArgc(0) {
    // The count is taken from the vector itself, so that it always matches
    // the words kept.
    char* none[] = {NULL};
    fArgv = CloneArgv(argv != NULL ? argv : none);
    while (fArgv[fArgc] != NULL)
        fArgc++;
}

LaunchCommandActuator::LaunchCommandActuator(BMessage* archive)
    : CommandActuator(archive), fArgv(NULL), fArgc(0) {
    std::vector<char*> words;
    const char* word = NULL;
    while (archive->FindString("largv", static_cast<int32>(words.size()), &word) == B_OK)
        words.push_back(const_cast<char*>(word));
    words.push_back(NULL);
    fArgv = CloneArgv(words.data());
    fArgc = static_cast<int32>(words.size()) - 1;
}

LaunchCommandActuator::~LaunchCommandActuator() {
    FreeArgv(fArgv);
}

status_t LaunchCommandActuator::Archive(BMessage* into, bool deep) const {
    const status_t status = CommandActuator::Archive(into, deep);
    for (int32 i = 0; i < fArgc; i++)
        into->AddString("largv", fArgv[i]);
    return status;
}

filter_result LaunchCommandActuator::KeyEvent(const BMessage* keyMsg, BList*, void** asyncData,
                                              BMessage*) {
    if (IsKeyDown(keyMsg))
        *asyncData = AsyncMarker();
    return B_SKIP_MESSAGE;
}

void LaunchCommandActuator::KeyEventAsync(const BMessage*, void*) {
    if (be_roster == NULL)
        return;
    if (fArgc == 0) {
        ShowErrorAlert(kLauncherErrorTitle, "You didn't specify a command for this hotkey.");
        return;
    }
    if (LaunchCommand(fArgv, fArgc) != B_OK) {
        BString text("Can't launch ");
        text += fArgv[0];
        text += ", no such file exists.  Please check your Velnor settings.";
        ShowErrorAlert(kLauncherErrorTitle, text.String());
    }
}

BArchivable* LaunchCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "LaunchCommandActuator"))
        return NULL;
    return new LaunchCommandActuator(archive);
}
