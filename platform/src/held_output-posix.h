// Console output held back on POSIX (host_terminal-posix.cpp): a standard
// output that is no terminal gets a screen in one write instead of a write
// per piece. What is held goes out before the program next waits on
// anything outside itself or lets another program see the stream: input,
// the file system (a name looked up), a program started, the terminal put
// back, another stream written, the exit. The host's other files call this
// where they begin such a wait. No ending signal loses what is held: where
// the terminal's handlers are installed they write it out, and else the
// signals are held (ending_hold-posix.h) from the first byte held to the
// write-out.
#pragma once

namespace marvane::host {

// Writes what is held, if anything. Never fails: console output does not.
void writeHeldOutput();

}  // namespace marvane::host
