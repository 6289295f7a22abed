// Outside bytes as the hotkey add-on's settings file, loaded as the map
// loads it: unflattened from a stream, then every entry rebuilt into a
// condition and a command from their archives. Each hotkey built is then
// asked whether a few modifier words match.
#include "KeyCommandMap.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <DataIO.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (RegisterBitFieldTesters(), RegisterCommandActuators(), true);
    BMemoryIO stream(data, size);
    BList* table = registered ? KeyCommandMap::LoadHotkeyTable(&stream) : nullptr;
    for (int32 i = 0; table != nullptr && i < table->CountItems(); i++) {
        for (uint32 modifiers : {0u, 0x1u, 0x1004u, 0xffffffffu})
            static_cast<hks*>(table->ItemAt(i))->DoModifiersMatch(modifiers);
    }
    KeyCommandMap::DeleteHKSList(table);
    return 0;
}
