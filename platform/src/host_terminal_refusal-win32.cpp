#include "platform/host_terminal.h"

namespace marvane::host {

// The Windows console never leaves the run without raw keys: where a mode
// is refused, the console API reads the key events itself.
int rawModeRefusal() { return 0; }

}  // namespace marvane::host
