// The input filter the input server loads: it starts the hotkey map and the
// executor, and routes every input event to the map.
#pragma once

#include <InputServerFilter.h>
#include <Messenger.h>

class CommandExecutor;
class KeyCommandMap;

class VelnorServerFilter : public BInputServerFilter {
public:
    // Starts both loopers; the settings file is loaded on the map's thread
    // right after.
    VelnorServerFilter();
    // Quits the map, then the executor.
    ~VelnorServerFilter() override;

    // Always B_OK: the filter stays loaded without settings or port.
    status_t InitCheck() override;
    // On the input server's thread: key events go to the hotkey map, pointer
    // events are remembered, and after every event the commands submitted
    // through the port run.
    filter_result Filter(BMessage* message, BList* outList) override;

private:
    KeyCommandMap* commandMap;
    CommandExecutor* executor;
    BMessenger executorMessenger;
};
