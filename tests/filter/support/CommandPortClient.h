// The first steps of every client of the command port: take the mailbox out
// of the port and have the map put a fresh one back.
#pragma once

#include <Messenger.h>
#include <OS.h>

#include <string>

// Reads the mailbox from port (waiting a few seconds for it), takes its
// messenger and sends REPLENISH_PORT through it. True with *target set;
// false with *error set.
bool TakeMailbox(port_id port, BMessenger* target, std::string* error);
