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
