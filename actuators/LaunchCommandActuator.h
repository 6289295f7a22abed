// The launch command: starts a program, opens a document or shows a folder.
#pragma once

#include "CommandActuator.h"

// What every command text without a leading asterisk becomes. The first word
// names a program, a document or a folder, the others are the program's
// arguments. Key-down asks for the asynchronous phase, which launches on the
// executor's thread; every event of the key is swallowed.
class LaunchCommandActuator : public CommandActuator {
public:
    // Keeps a copy of the whole vector, the program path included.
    LaunchCommandActuator(int32 argc, char** argv);
    // Reads the "largv" words in index order up to the first missing one.
    explicit LaunchCommandActuator(BMessage* archive);
    ~LaunchCommandActuator() override;

    // Adds one "largv" string per word, in order, after the base's fields.
    status_t Archive(BMessage* into, bool deep = true) const override;
    filter_result KeyEvent(const BMessage* keyMsg, BList* outEvents, void** asyncData,
                           BMessage* lastMouseMsg) override;
    // Launches, or shows an alert when there is no word or the first word
    // names nothing.
    void KeyEventAsync(const BMessage* keyMsg, void* asyncData) override;

    static BArchivable* Instantiate(BMessage* archive);

    LaunchCommandActuator(const LaunchCommandActuator&) = delete;
    LaunchCommandActuator& operator=(const LaunchCommandActuator&) = delete;

private:
    char** fArgv;
    int32 fArgc;
};
