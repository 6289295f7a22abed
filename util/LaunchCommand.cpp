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

// Where the word leads, as FindLaunchTarget says, and the entry found
// there (links followed), so that a launch resolves the path once.
BString FindLaunchEntry(const char* word, BEntry* entry) {
    if (entry->SetTo(word, true) == B_OK && entry->Exists())
        return BString(word);
    BString found;
    if (strcmp(word, "~") == 0 || strncmp(word, "~/", 2) == 0) {
        found = "/boot/home";
        found += word + 1;
    } else {
        found = BPrivate::FindProgramOnPath(word).c_str();
    }
    if (found.Length() == 0 || entry->SetTo(found.String(), true) != B_OK || !entry->Exists())
        return BString();
    return found;
}

} // namespace

BString FindLaunchTarget(const char* word) {
    BEntry entry;
    return FindLaunchEntry(word, &entry);
}

status_t LaunchCommand(char** argv, int32 argc) {
    BEntry entry;
    const BString target = FindLaunchEntry(argv[0], &entry);
    if (target.Length() == 0)
        return B_ERROR;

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
