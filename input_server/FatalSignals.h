// The signals a fault or an abort ends the input server with, and handlers
// that do their part and then let the signal end the process as it would
// have without them. Each handler hands on to the one it replaced, so the
// one installed last runs first.
#pragma once

#include <csignal>
#include <iterator>

namespace FatalSignals {

inline constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
using Actions = struct sigaction[std::size(kSignals)];

// Installs handler for every fatal signal, to run on the thread's
// alternate stack when it has one; previous gets what it replaced.
void Install(void (*handler)(int), Actions& previous);
// Puts back every handler that Install replaced.
void Restore(const Actions& previous);
// From a handler: puts back the one it replaced for signal and raises the
// signal again. For a fault the instruction runs again on return and faults
// again; for a raised signal, the signal raised here is delivered on return.
void HandOn(int signal, const Actions& previous);

} // namespace FatalSignals
