#include "ParseCommandLine.h"

#include <Directory.h>
#include <Entry.h>
#include <ProgramSpawner.h>
#include <Roster.h>

#include <cstring>

namespace {

// The platform's file manager, which shows the folder it is given.
const char* const kFolderViewer = "/boot/beos/system/Tracker";

// Starts the file manager with the folder as its one argument, through the
// roster, so that no shell sees the path; does not wait for it.
void ShowFolder(const char* folder) {
    entry_ref viewer;
    if (BEntry(kFolderViewer).GetRef(&viewer) != B_OK)
        return;
    const char* args[] = {folder};
    be_roster->Launch(&viewer, 1, args);
}

} // namespace

BString FindLaunchTarget(const char* word) {
    if (BEntry(word, true).Exists())
        return BString(word);
    if (strcmp(word, "~") == 0 || strncmp(word, "~/", 2) == 0) {
        BString home("/boot/home");
        home += word + 1;
        return BEntry(home.String(), true).Exists() ? home : BString();
    }
    return BString(BPrivate::FindProgramOnPath(word).c_str());
}

status_t LaunchCommand(char** argv, int32 argc) {
    const BString target = FindLaunchTarget(argv[0]);
    if (target.Length() == 0)
        return B_ERROR;
    BEntry entry(target.String(), true);

    BDirectory folder(&entry);
    if (folder.InitCheck() == B_OK) {
        ShowFolder(target.String());
        return B_OK;
    }

    entry_ref ref;
    if (entry.GetRef(&ref) != B_OK)
        return B_ERROR;
    // What became of the start (no program there after all, no application
    // for a document, already running) is not the caller's concern.
    if (argc > 1)
        be_roster->Launch(&ref, argc - 1, argv + 1);
    else
        be_roster->Launch(&ref, nullptr);
    return B_OK;
}
