#include "VelnorServerFilter.h"

#include "CommandExecutor.h"
#include "KeyCommandMap.h"

#include <AppDefs.h>
#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyInfos.h>
#include <Message.h>

VelnorServerFilter::VelnorServerFilter()
    : BInputServerFilter(), commandMap(new KeyCommandMap(VELNOR_SETTINGS_PATH)),
      executor(new CommandExecutor()), executorMessenger() {
    InitKeyIndices();
    executorMessenger = BMessenger(executor, nullptr);
    commandMap->Run();
    executor->Run();
}

VelnorServerFilter::~VelnorServerFilter() {
    commandMap->CancelReloads();
    if (commandMap->Lock())
        commandMap->Quit();
    if (executor->Lock())
        executor->Quit();
}

status_t VelnorServerFilter::InitCheck() {
    return B_OK;
}

filter_result VelnorServerFilter::Filter(BMessage* message, BList* outList) {
    filter_result result = B_DISPATCH_MESSAGE;
    bool taken = false;
    const int32 before = commandMap->HeldKeysEvent(message, outList, executorMessenger, &taken);
    if (taken) {
        commandMap->DrainInjectedEvents(message, outList, executorMessenger);
        return B_SKIP_MESSAGE;
    }
    switch (message->what) {
    case B_KEY_DOWN:
    case B_KEY_UP:
    case B_UNMAPPED_KEY_DOWN:
    case B_UNMAPPED_KEY_UP:
        result = commandMap->KeyEvent(message, outList, executorMessenger);
        break;
    case B_MOUSE_MOVED:
    case B_MOUSE_DOWN:
    case B_MOUSE_UP:
        commandMap->MouseMoved(message);
        break;
    default:
        break;
    }
    // Events that held keys put before this one replace it, so it must
    // follow them itself when nothing else took its place.
    if (before > 0 && result == B_DISPATCH_MESSAGE && outList->CountItems() == before) {
        outList->AddItem(new BMessage(*message));
        result = B_SKIP_MESSAGE;
    }
    commandMap->DrainInjectedEvents(message, outList, executorMessenger);
    return result;
}

// The add-on's one export. The archivable classes register here, before
// anything is rebuilt from an archive, since an add-on has no global
// constructors to do it.
extern "C" __attribute__((visibility("default"))) BInputServerFilter* instantiate_input_filter() {
    RegisterBitFieldTesters();
    RegisterCommandActuators();
    return new VelnorServerFilter();
}
