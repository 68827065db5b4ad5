// Whether a roster exists: the choice between a login run and a setup run.
#pragma once

#include <string_view>

#include "dos/file_channels.h"
#include "roster/roster_file.h"

namespace marvane {

// True when `rosterFile` exists and has content (its first byte is there and
// is not Ctrl-Z); such a file is left byte for byte as it was. A missing or
// empty file counts as absent, and the test leaves no file behind for either.
// Uses the presence channels (5 and 6) and nothing else.
bool PresenceTest(FileChannels& files, std::string_view rosterFile = rosterFileName);

}  // namespace marvane
