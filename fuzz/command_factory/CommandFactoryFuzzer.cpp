// Any text makes a command, as dovelnor and the multi command make them,
// and the command's archive rebuilds one whose archive is the same.
#include <CommandActuators.h>
#include <KeyInfos.h>

#include <Message.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

BMessage ArchiveOf(const CommandActuator& actuator) {
    BMessage archive;
    if (actuator.Archive(&archive, true) != B_OK)
        std::abort();
    return archive;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        RegisterCommandActuators();
        InitKeyIndices();
        return true;
    }();
    (void)ready;
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, strnlen(bytes, size));
    CommandActuator* actuator = CreateCommandActuator(text.c_str());
    if (actuator == nullptr)
        std::abort();
    BMessage archive = ArchiveOf(*actuator);
    delete actuator;

    BMessage copy(archive);
    CommandActuator* rebuilt = dynamic_cast<CommandActuator*>(instantiate_object(&copy));
    if (rebuilt == nullptr || !(ArchiveOf(*rebuilt) == archive))
        std::abort();
    delete rebuilt;
    return 0;
}
