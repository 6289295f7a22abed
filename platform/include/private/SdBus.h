// The functions of libsystemd's sd-bus that the platform uses to speak to
// the user's session bus (desktop notifications) and to the user's systemd
// manager (a scope for each launched program), loaded when first asked for.
#pragma once

#include <systemd/sd-bus.h>

namespace BPrivate {

struct SdBus {
    decltype(&sd_bus_open_user) open_user;
    decltype(&sd_bus_flush_close_unref) flush_close_unref;
    decltype(&sd_bus_is_open) is_open;
    decltype(&sd_bus_message_new_method_call) message_new_method_call;
    decltype(&sd_bus_message_set_expect_reply) message_set_expect_reply;
    decltype(&sd_bus_message_append) message_append;
    decltype(&sd_bus_message_open_container) message_open_container;
    decltype(&sd_bus_message_close_container) message_close_container;
    decltype(&sd_bus_message_read) message_read;
    decltype(&sd_bus_message_enter_container) message_enter_container;
    decltype(&sd_bus_message_unref) message_unref;
    decltype(&sd_bus_call) call;
    decltype(&sd_bus_send) send;
    decltype(&sd_bus_flush) flush;
    decltype(&sd_bus_match_signal) match_signal;
    decltype(&sd_bus_slot_unref) slot_unref;
    decltype(&sd_bus_process) process;
    decltype(&sd_bus_wait) wait;
    decltype(&sd_bus_error_free) error_free;
};

// sd-bus, or NULL when libsystemd (or one of its functions) is not there.
// Thread-safe; the functions stay usable until the process ends.
const SdBus* LoadSdBus();

} // namespace BPrivate
