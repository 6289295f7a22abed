#include "MultiCommandActuator.h"

#include "CommandActuators.h"

#include <Message.h>
#include <PrintableText.h>

#include <cstdio>

namespace {

constexpr int32 kListBlockSize = 20;

} // namespace

MultiCommandActuator::MultiCommandActuator(int32 argc, char** argv)
    : CommandActuator(argc, argv), subActuators(kListBlockSize) {
    for (int32 i = 1; i < argc; i++) {
        CommandActuator* sub = CreateCommandActuator(argv[i]);
        if (sub != nullptr)
            subActuators.AddItem(sub);
        else
            printf("Error creating subActuator from [%s]\n",
                   BPrivate::PrintableText(argv[i]).c_str());
    }
}

MultiCommandActuator::MultiCommandActuator(BMessage* archive)
    : CommandActuator(archive), subActuators(kListBlockSize) {
    BMessage subArchive;
    for (int32 i = 0; archive->FindMessage("subs", i, &subArchive) == B_OK; i++) {
        BArchivable* object = instantiate_object(&subArchive);
        if (CommandActuator* sub = dynamic_cast<CommandActuator*>(object))
            subActuators.AddItem(sub);
        else
            delete object;
    }
}

MultiCommandActuator::~MultiCommandActuator() {
    for (int32 i = 0; i < subActuators.CountItems(); i++)
        delete SubActuatorAt(i);
}

status_t MultiCommandActuator::Archive(BMessage* into, bool deep) const {
    status_t status = CommandActuator::Archive(into, deep);
    if (status != B_OK)
        return status;
    for (int32 i = 0; i < subActuators.CountItems(); i++) {
        BMessage subArchive;
        status = SubActuatorAt(i)->Archive(&subArchive, deep);
        if (status != B_OK)
            return status;
        into->AddMessage("subs", &subArchive);
    }
    return B_OK;
}

filter_result MultiCommandActuator::KeyEvent(const BMessage* keyMsg, BList* outEvents,
                                             void** asyncData, BMessage* lastMouseMsg) {
    filter_result result = B_SKIP_MESSAGE;
    BList* asyncList = nullptr;
    for (int32 i = 0; i < subActuators.CountItems(); i++) {
        void* subData = nullptr;
        if (SubActuatorAt(i)->KeyEvent(keyMsg, outEvents, &subData, lastMouseMsg) ==
            B_DISPATCH_MESSAGE)
            result = B_DISPATCH_MESSAGE;
        if (subData == nullptr)
            continue;
        if (asyncList == nullptr) {
            asyncList = new BList(kListBlockSize);
            *asyncData = asyncList;
        }
        // Entry i belongs to sub-actuator i, so the ones that asked for
        // nothing hold NULL.
        while (asyncList->CountItems() < i)
            asyncList->AddItem(nullptr);
        asyncList->AddItem(subData);
    }
    return result;
}

void MultiCommandActuator::KeyEventAsync(const BMessage* keyMsg, void* asyncData) {
    BList* asyncList = static_cast<BList*>(asyncData);
    for (int32 i = 0; i < asyncList->CountItems(); i++) {
        void* subData = asyncList->ItemAt(i);
        // This instance was rebuilt from the same archive as the one that
        // made the list; the range check only keeps a mismatched list from
        // reaching past the sub-actuators.
        CommandActuator* sub = SubActuatorAt(i);
        if (subData != nullptr && sub != nullptr)
            sub->KeyEventAsync(keyMsg, subData);
    }
    delete asyncList;
}

CommandActuator* MultiCommandActuator::SubActuatorAt(int32 index) const {
    return static_cast<CommandActuator*>(subActuators.ItemAt(index));
}

BArchivable* MultiCommandActuator::Instantiate(BMessage* archive) {
    if (!validate_instantiation(archive, "MultiCommandActuator"))
        return NULL;
    return new MultiCommandActuator(archive);
}
