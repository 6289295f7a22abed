#include "BenchSettings.h"

#include <BitFieldTesters.h>
#include <CommandActuators.h>

#include <InterfaceDefs.h>

#include <cstdio>

BMessage BeepSettings(int32 entries) {
    BMessage settings;
    for (int32 i = 0; i < entries; i++) {
        BMessage entry;
        entry.AddInt32("key", 0x100 + i);
        BMessage act;
        BeepCommandActuator(0, nullptr).Archive(&act, true);
        entry.AddMessage("act", &act);
        BMessage tester;
        HasBitsFieldTester(B_CONTROL_KEY, 0).Archive(&tester, true);
        entry.AddMessage("modtester", &tester);
        settings.AddMessage("spec", &entry);
    }
    return settings;
}

BMessage BeepSettingsEndingWith(int32 entries, int32 key) {
    BMessage settings = BeepSettings(entries - 1);
    BMessage entry;
    entry.AddInt32("key", key);
    BMessage act;
    BeepCommandActuator(0, nullptr).Archive(&act, true);
    entry.AddMessage("act", &act);
    BMessage tester;
    HasBitsFieldTester(0, 0).Archive(&tester, true);
    entry.AddMessage("modtester", &tester);
    settings.AddMessage("spec", &entry);
    return settings;
}

bool WriteFlattened(const BMessage& message, const std::string& path) {
    std::string flat(static_cast<size_t>(message.FlattenedSize()), '\0');
    if (message.Flatten(flat.data(), static_cast<ssize_t>(flat.size())) != B_OK)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool written = std::fwrite(flat.data(), 1, flat.size(), file) == flat.size();
    return std::fclose(file) == 0 && written;
}
