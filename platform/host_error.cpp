// STUB: replaced by the file-layer work.
#include "platform/host_error.h"

namespace marvane {
Failure failureForHostError(int, HostOperation) { return Failure::deviceIOError; }
}  // namespace marvane
