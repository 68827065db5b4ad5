// The roster file: two CR LF lines per user, the name exactly as entered and
// then the user's position number ("1" to "10"), nothing else.
//
// The number line is written but never read back as a number: users are
// numbered by their order in the file. The reader takes the first ten entries
// and ignores the rest. Lines are read with the file layer's line rule, so a
// file whose lines end in LF alone reads as one long name.
#pragma once

#include <string_view>

#include "dos/file_channels.h"
#include "roster/roster.h"

namespace marvane {

// The roster, a bare name resolved against the current directory.
inline constexpr std::string_view rosterFileName = "MARVANE.DAT";

namespace RosterFile {

// Opens `fileName` on the roster channel, reads up to ten entries and closes
// it. The end of the file is looked for only before a name line: an entry
// without its number line is the failure "Input past end of file".
Roster read(FileChannels& files, std::string_view fileName = rosterFileName);

// Writes the entries of `roster` (count at least 1) to `channel`, which the
// caller has opened for output and closes afterwards.
void writeEntries(FileChannels& files, FileChannel channel, const Roster& roster);

}  // namespace RosterFile
}  // namespace marvane
