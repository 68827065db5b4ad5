#include "platform/host_signals.h"

#include <signal.h>

#include <cerrno>
#include <initializer_list>

namespace marvane::host {

namespace {

// The mask in force before the hold: what the release puts back. The signal
// mask itself is the process's state; this is its one saved copy.
sigset_t beforeHold;

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {
             SIGTERM,
             SIGHUP,
             SIGINT,
             SIGQUIT,
             SIGUSR1,
             SIGUSR2,
             SIGALRM,
             SIGVTALRM,
             SIGPROF,
             SIGXCPU,
             SIGIO,
#ifdef SIGPWR
             SIGPWR,
#endif
#ifdef SIGSTKFLT
             SIGSTKFLT,
#endif
         })
        sigaddset(&set, signal);
#ifdef SIGRTMIN
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
#endif
    return set;
}

}  // namespace

int holdEndingSignals() {
    const sigset_t set = endingSignals();
    return ::sigprocmask(SIG_BLOCK, &set, &beforeHold) == 0 ? 0 : errno;
}

int releaseEndingSignals() { return ::sigprocmask(SIG_SETMASK, &beforeHold, nullptr) == 0 ? 0 : errno; }

}  // namespace marvane::host
