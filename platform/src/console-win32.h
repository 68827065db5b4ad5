// What the Windows terminal and process files share: the console control
// handler's view of whether the BBS is running.
#pragma once

namespace marvane::host::win32 {

// Installs the console control handler (once, at start-up).
void installControlHandler();

// While the BBS runs, Ctrl-C and Ctrl-Break are its own: Marvane ignores them.
void setChildRunning(bool running);

}  // namespace marvane::host::win32
