#include "platform/host_signals.h"

#include <windows.h>

#include <atomic>

#include "host_signals-win32.h"

namespace marvane::host {

namespace {

// Shared with the console control handler's thread; sequentially
// consistent, so that of a hold and an end that meet, one sees the other.
std::atomic<int> writeOuts{0};
std::atomic<bool> ending{false};

}  // namespace

int holdEndingSignals() {
    ++writeOuts;
    if (ending) {
        // The handler is ending the process: nothing more is written.
        --writeOuts;
        for (;;) Sleep(INFINITE);
    }
    return 0;
}

// The end that came meanwhile takes effect here, as a held signal does on
// POSIX: the file is whole now, and the run goes no further (it would start
// the BBS while the handler ends the process).
int releaseEndingSignals() {
    if (--writeOuts == 0 && ending)
        for (;;) Sleep(INFINITE);
    return 0;
}

void win32::endAfterWriteOut() {
    ending = true;
    while (writeOuts > 0) Sleep(1);
}

}  // namespace marvane::host
