// The hold of host_signals.h as the POSIX host's own files share it: the
// console's output held for a standard output that is no terminal
// (host_terminal-posix.cpp) holds the ending signals too, so that none of
// them ends the run with bytes held. Holds nest; the last release puts the
// mask back.
#pragma once

#include <signal.h>

namespace marvane::host {

// While exactly one hold is in force (the caller's own): the mask its
// release puts back, for a wait that must let the signals in (ppoll). Else
// null: another hold keeps them out whatever the caller does.
const sigset_t* maskOutsideTheOnlyHold();

}  // namespace marvane::host
