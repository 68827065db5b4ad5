// The one place where host errors become the program's messages (host_errors.h,
// by contrast, sorts one host's own codes into kinds).
//
// Callers never look at the host's codes themselves: they pass the code here
// with what they were doing, and report the failure this returns. A missing
// directory part is the one case the caller decides ("Path not found"),
// because POSIX says ENOENT for it as well as for a missing file.
#pragma once

#include "dos/failure.h"

namespace marvane {

// What the program was doing when the host refused.
enum class HostOperation {
    open,    // opening an existing file
    create,  // creating a missing file
    read,
    write,  // writing data out (a block, a buffer), or cutting a file
    remove,
    spawn,  // starting the command interpreter
};

// Maps a host's code (host_errors.h), seen during `operation`, onto the
// message shown. A missing file here means the file itself (for `create`,
// where the file is missing by design, it can only mean the directory).
Failure failureForHostError(int hostError, HostOperation operation);

}  // namespace marvane
