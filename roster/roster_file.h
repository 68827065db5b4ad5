// The roster file: two CR LF lines per user, the name exactly as entered and
// then the user's position number ("1" to "10"), nothing else.
//
// The number line is written but never read back as a number: users are
// numbered by their order in the file. The reader takes the first ten entries
// and ignores the rest. Lines are read with the file layer's line rule, so a
// file whose lines end in LF alone reads as one long name.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "roster/roster.h"

namespace marvane::RosterFile {

// Opens `fileName` on channel 1, reads up to ten entries and closes it. The
// end of the file is looked for only before a name line: an entry without its
// number line is the fatal stop "Input past end of file".
Roster read(std::string_view fileName);

// Writes the entries of `roster` (count at least 1) to `channel`, which the
// caller has opened for output and closes afterwards.
void writeEntries(FileChannel channel, const Roster& roster);

}  // namespace marvane::RosterFile
