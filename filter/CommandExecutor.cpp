#include "CommandExecutor.h"

#include <AppDefs.h>
#include <Archivable.h>
#include <CommandActuators.h>
#include <Message.h>

namespace {

constexpr int32 kLooperCapacity = 100;

} // namespace

CommandExecutor::CommandExecutor() : BLooper(nullptr, B_NORMAL_PRIORITY, kLooperCapacity) {}

CommandExecutor::~CommandExecutor() = default;

void CommandExecutor::MessageReceived(BMessage* message) {
    if (message->what != B_KEY_DOWN && message->what != B_UNMAPPED_KEY_DOWN)
        return;
    BMessage archive;
    void* asyncData;
    if (message->FindMessage("act", &archive) != B_OK ||
        message->FindPointer("adata", &asyncData) != B_OK)
        return;
    BArchivable* object = instantiate_object(&archive);
    if (object == nullptr)
        return;
    if (CommandActuator* actuator = dynamic_cast<CommandActuator*>(object))
        actuator->KeyEventAsync(message, asyncData);
    delete object;
}
