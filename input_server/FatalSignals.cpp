#include "FatalSignals.h"

void FatalSignals::Install(void (*handler)(int), Actions& previous) {
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    // On the thread's alternate stack where one is set up: a stack overflow
    // leaves none on the stack that overflowed.
    action.sa_flags = SA_ONSTACK;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &previous[i]);
}

void FatalSignals::Restore(const Actions& previous) {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &previous[i], nullptr);
}

void FatalSignals::HandOn(int signal, const Actions& previous) {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        if (kSignals[i] == signal)
            sigaction(signal, &previous[i], nullptr);
    raise(signal);
}
