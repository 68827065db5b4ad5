// The one place where host errors become the program's messages.
#pragma once

#include "platform/fatal_stop.h"

namespace marvane {

// What the program was doing when the host refused.
enum class HostOperation {
    open,      // opening an existing file
    create,    // creating a missing file
    read,
    write,     // writing data out (a block, a buffer)
    remove,
    spawn,     // starting the command interpreter
};

// Maps an errno value, seen during `operation`, onto the message shown.
// ENOENT for a missing directory part is decided by the caller (Path not
// found); here ENOENT means the file itself.
Failure failureForHostError(int hostError, HostOperation operation);

}  // namespace marvane
