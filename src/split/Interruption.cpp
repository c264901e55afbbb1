/*
 * One handler serves SIGINT, SIGTERM and SIGHUP: it records the first signal number and resets
 * that signal to its default action, so a repeat ends the process. The destructor restores the
 * handlers saved at construction.
 */
#include "split/Interruption.h"

namespace tw::split {

namespace {

constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t firstCaught = 0;

extern "C" void recordSignal(int number) {
    if (firstCaught == 0)
        firstCaught = number;
    // The next one of this kind is not waited for.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(number, &fallback, nullptr);
}

} // namespace

Interruption::Interruption() {
    // Reset so that a new Interruption does not report a signal caught under an earlier one.
    firstCaught = 0;
    struct sigaction catcher {};
    catcher.sa_handler = recordSignal;
    sigemptyset(&catcher.sa_mask);
    catcher.sa_flags = SA_RESTART;
    for (int k = 0; k < 3; ++k)
        sigaction(caughtSignals[k], &catcher, &previous_[k]);
}

Interruption::~Interruption() {
    for (int k = 0; k < 3; ++k)
        sigaction(caughtSignals[k], &previous_[k], nullptr);
}

int Interruption::caught() const {
    return firstCaught;
}

} // namespace tw::split
