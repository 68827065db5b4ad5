// Holding off the run's end while a file is written out.
//
// A run may be ended from outside at any moment (a kill, a hang-up, the
// console closed). While the roster is saved or the record copied, such an
// end would leave the file torn; holdEndingSignals() defers it, and
// releaseEndingSignals() lets it take effect at once, the file whole. One
// hold, one release: the caller counts its own nesting. On POSIX the console
// holds them too while it holds output back (host_terminal.h): holds nest,
// and the last release lets the signals in.
//
// POSIX: the asynchronous signals whose default ends the process (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT, SIGUSR1/2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGPWR, SIGIO, SIGSTKFLT, the real-time signals) are blocked, and one that
// arrived meanwhile is delivered by the release. The signals a fault raises
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) are never
// blocked: blocked, a fault would end the process by default, bypassing the
// terminal's restore. SIGKILL cannot be held. Both calls report an errno
// value, 0 for success.
//
// Windows: the console's control events (Ctrl-C, Ctrl-Break, a closed
// console) come to a handler on a thread of their own; the hold only records
// that a write-out is in progress, which that handler waits out before it
// ends the process (host_signals-win32.h). Both calls then always give 0.
// Implemented by host_signals-posix.cpp and host_signals-win32.cpp.
#pragma once

namespace marvane::host {

[[nodiscard]] int holdEndingSignals();
[[nodiscard]] int releaseEndingSignals();

}  // namespace marvane::host
