// The console control handler's side of holdEndingSignals (host_signals.h).
#pragma once

namespace marvane::host::win32 {

// Called by the console control handler before it ends the process: returns
// once no write-out is in progress, and from then on a write-out that would
// start, or one that has just ended, waits for the end instead. So the
// roster or the record is whole, old or new, when the process goes, and
// the run does nothing after it.
void endAfterWriteOut();

}  // namespace marvane::host::win32
