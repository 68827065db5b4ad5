// The console control handler, which the terminal installs and the process
// file tells when the BBS runs.
//
// Ctrl-C and Ctrl-Break at a prompt are the break; with keys from a file
// they end the run, the console modes put back first; the console closed,
// a log-off or a shutdown put the modes back before the process ends. While
// the BBS runs, Ctrl-C and Ctrl-Break are its own: Marvane ignores them, and
// leaves the console to it. (host_terminal-win32.cpp)
#pragma once

namespace marvane::host::win32 {

// Installs the console control handler (once, at start-up).
void installControlHandler();

// Whether the BBS is running now.
void setChildRunning(bool running);

}  // namespace marvane::host::win32
