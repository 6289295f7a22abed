// Any bytes as a bindings text. Whatever it holds, every entry it gives is
// listed back as text that gives the very same entries, without an error.
#include <BindingsText.h>

#include <BitFieldTesters.h>
#include <CommandActuators.h>
#include <KeyInfos.h>

#include <Message.h>

#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        RegisterBitFieldTesters();
        RegisterCommandActuators();
        InitKeyIndices();
        return true;
    }();
    (void)ready;
    std::vector<Diagnostic> diagnostics;
    const std::vector<BMessage> entries =
        ParseBindings(std::string_view(reinterpret_cast<const char*>(data), size), &diagnostics);
    BMessage settings;
    for (const BMessage& entry : entries)
        settings.AddMessage("spec", &entry);
    std::vector<Diagnostic> again;
    const std::vector<BMessage> listed = ParseBindings(BindingsTextOf(settings), &again);
    for (const Diagnostic& diagnostic : again) {
        if (!diagnostic.warning)
            __builtin_trap();
    }
    if (listed != entries)
        __builtin_trap();
    return 0;
}
