// Any bytes as a settings file. Whatever its entries hold, velnor-settings'
// listing of them reads back, without an error, as the very same entries
// (what the text form cannot show is kept as a "#json" or "#flattened"
// line), and lists the same again.
#include <BindingsText.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyInfos.h>

#include <Message.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        RegisterBitFieldTesters();
        RegisterCommandActuators();
        InitKeyIndices();
        return true;
    }();
    (void)ready;
    BMessage settings;
    if (settings.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size)) != B_OK)
        return 0;
    const std::vector<BMessage> entries = HotkeyEntriesOf(settings);
    const std::string listed = BindingsTextOf(settings);
    std::vector<Diagnostic> diagnostics;
    const std::vector<BMessage> again = ParseBindings(listed, &diagnostics);
    for (const Diagnostic& diagnostic : diagnostics) {
        if (!diagnostic.warning)
            __builtin_trap();
    }
    BMessage relisted;
    for (const BMessage& entry : again)
        relisted.AddMessage("spec", &entry);
    if (again != entries || BindingsTextOf(relisted) != listed)
        __builtin_trap();
    return 0;
}
