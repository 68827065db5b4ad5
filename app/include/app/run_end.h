// The end of every run, in one place.
#pragma once

#include <functional>

#include "dos/failure.h"
#include "dos/machine.h"

namespace marvane {

// Runs `stages` and ends the run, whichever way they end (a take-over of the
// host that failed, Machine::checkStart, ends it as a RunFailure would,
// before the stages):
//   - they return an exit status: every channel is closed, and that is the
//     status;
//   - they throw RunFailure: its report is written between line ends (and
//     the line alone to standard error as well, when standard output is not
//     a terminal and standard error is another file), every channel is
//     closed, and the status is 1;
//   - they throw RunBreak ("*Break*" is on the screen): every channel is
//     closed, and the status is 1;
//   - an allocation fails (std::bad_alloc): the fatal stop "Out of memory",
//     as for a RunFailure.
// A failure while the channels are closed (buffered lines that no longer
// fit) is reported when nothing was reported yet, and makes the status 1;
// the other channels are closed all the same. After a failure or a break,
// when neither standard input nor output is redirected, the key wait
// follows: "Hit any key to return to system". Last the terminal is put back.
// Returns the process's exit status; main ends the process with it.
int endRun(Machine& machine, const std::function<ExitStatus(Machine&)>& stages);

}  // namespace marvane
