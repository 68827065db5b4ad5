#include "platform/host_signals.h"

#include <signal.h>

#include "ending_hold-posix.h"

#include <cerrno>
#include <initializer_list>

namespace marvane::host {

namespace {

// The mask in force before the first hold: what the last release puts
// back. The signal mask itself is the process's state; this is its one saved
// copy. Holds nest: the file layer's write-outs and the console's held
// output (ending_hold-posix.h) may overlap.
sigset_t beforeHold;
int holds = 0;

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
    if (holds == 0) {
        const sigset_t set = endingSignals();
        if (::sigprocmask(SIG_BLOCK, &set, &beforeHold) != 0) return errno;
    }
    ++holds;
    return 0;
}

int releaseEndingSignals() {
    if (holds == 0 || --holds > 0) return 0;
    return ::sigprocmask(SIG_SETMASK, &beforeHold, nullptr) == 0 ? 0 : errno;
}

const sigset_t* maskOutsideTheOnlyHold() { return holds == 1 ? &beforeHold : nullptr; }

}  // namespace marvane::host
