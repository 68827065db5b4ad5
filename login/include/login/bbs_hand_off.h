// The last stage of a login run: the chosen user's template copied over the
// BBS's exit-information file, then the BBS start command run and waited for.
// Its rules on their own are in hand_off_rules.h.
#pragma once

#include <string>

#include "dos/machine.h"

namespace marvane {

// Copies "<userNumber>.DAT" over "\EXITINFO.BBS" in the directory that RA
// names, runs the command tail through the host's command interpreter and
// waits for it; the run then ends normally, whatever the command's own
// status. Failures are thrown (failure.h); the BBS is not started after one.
void BbsHandOff(Machine& machine, const std::string& userNumber);

}  // namespace marvane
