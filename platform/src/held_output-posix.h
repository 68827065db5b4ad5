// Standard output's bytes on POSIX (host_terminal.h's writeOutput): written
// whole, and, where standard output is no terminal, held back so that a
// screen goes out in one write instead of a write per piece. What is held
// goes out before the program next waits on anything outside itself or lets
// another program see the stream: input, the file system (a name looked
// up), a program started, the terminal put back, another stream written, the
// exit. The host's other files call writeHeldOutput where they begin such a
// wait. No ending signal loses what is held: where the terminal's handlers
// are installed they write it out (writeHeldEnding), and else the signals
// are held (ending_hold-posix.h) from the first byte held to the write-out.
#pragma once

#include <cstddef>

namespace marvane::host {

// Every byte to `fd`, waiting for room on one that another program left
// non-blocking; a reader that went away takes nothing. Only write() and
// poll(): a signal handler may use it.
void writeAll(int fd, const char* data, std::size_t size);

// From now on standard output is held (it is no terminal); what is held at
// the exit is written out then.
void holdStandardOutput();
// The terminal's ending-signal handlers are in place and write out what is
// held themselves.
void noteEndingHandlers();

// Writes what is held, if anything. Never fails: console output does not.
void writeHeldOutput();

// For the ending-signal handlers, async-signal-safe: whether anything is
// held, and a write-out of what is left that never waits on a reader that
// stopped reading (what does not fit now is dropped).
bool outputIsHeld();
void writeHeldEnding();

}  // namespace marvane::host
