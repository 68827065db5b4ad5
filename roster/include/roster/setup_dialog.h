// The first-run configuration: asks for up to ten user names and saves them
// as the roster file. The login menu comes at the next run.
#pragma once

#include <string_view>

#include "dos/console.h"
#include "dos/failure.h"
#include "dos/file_channels.h"

namespace marvane {

// Shows the dialog under the banner's version text, saves the roster and
// says so: the run then ends normally. No name at all is "Config Invalid,
// Exiting..", an empty roster left behind and the run's end with exit
// status 1. Failures and a break at a prompt are thrown (failure.h).
ExitStatus SetupDialog(Console& screen, FileChannels& files, std::string_view versionText);

}  // namespace marvane
