/*
 * Converts between a Roster and its file through the free functions of the file layer, making each
 * position number from the array index on writing and skipping it on reading.
 */
#include "roster/roster_file.h"

#include <string>

namespace marvane::RosterFile {

namespace {
constexpr FileChannel rosterChannel = 1;
}

Roster read(std::string_view fileName) {
    file::open(rosterChannel, fileName, FileMode::input);
    Roster roster;
    // Testing capacity first keeps the index within 0 to 9.
    while (roster.count < Roster::capacity && !file::atEnd(rosterChannel)) {
        roster.names[roster.count] = file::readLine(rosterChannel);
        file::readLine(rosterChannel);  // the number line: written, never interpreted
        ++roster.count;
    }
    file::close(rosterChannel);
    return roster;
}

void writeEntries(FileChannel channel, const Roster& roster) {
    for (int k = 1; k <= roster.count; ++k) {
        file::writeLine(channel, roster.names[k - 1]);
        file::writeLine(channel, std::to_string(k));
    }
}

}  // namespace marvane::RosterFile
