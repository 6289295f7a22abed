#include <SdBus.h>

#include <OptionalLibrary.h>

namespace BPrivate {

namespace {

bool FindAll(const OptionalLibrary& library, SdBus* bus) {
    return library.Find("sd_bus_open_user", &bus->open_user) &&
           library.Find("sd_bus_flush_close_unref", &bus->flush_close_unref) &&
           library.Find("sd_bus_is_open", &bus->is_open) &&
           library.Find("sd_bus_message_new_method_call", &bus->message_new_method_call) &&
           library.Find("sd_bus_message_set_expect_reply", &bus->message_set_expect_reply) &&
           library.Find("sd_bus_message_append", &bus->message_append) &&
           library.Find("sd_bus_message_open_container", &bus->message_open_container) &&
           library.Find("sd_bus_message_close_container", &bus->message_close_container) &&
           library.Find("sd_bus_message_read", &bus->message_read) &&
           library.Find("sd_bus_message_enter_container", &bus->message_enter_container) &&
           library.Find("sd_bus_message_unref", &bus->message_unref) &&
           library.Find("sd_bus_call", &bus->call) && library.Find("sd_bus_send", &bus->send) &&
           library.Find("sd_bus_flush", &bus->flush) &&
           library.Find("sd_bus_match_signal", &bus->match_signal) &&
           library.Find("sd_bus_slot_unref", &bus->slot_unref) &&
           library.Find("sd_bus_process", &bus->process) &&
           library.Find("sd_bus_wait", &bus->wait) &&
           library.Find("sd_bus_error_free", &bus->error_free);
}

} // namespace

const SdBus* LoadSdBus() {
    static const OptionalLibrary sLibrary("libsystemd.so.0");
    static SdBus sBus;
    static const bool sFound = FindAll(sLibrary, &sBus);
    return sFound ? &sBus : nullptr;
}

} // namespace BPrivate
