/*
 * Loads and stores a Roster through the FileChannels object the caller passes in, so reading and
 * writing work on that object's channels.
 */
#include "roster/roster_file.h"

#include <string>

#include "roster/channel_plan.h"

namespace marvane::RosterFile {

Roster read(FileChannels& files, std::string_view fileName) {
    files.open(channelPlan::roster, fileName, FileMode::input);
    Roster roster;
    while (roster.count < Roster::capacity && !files.atEnd(channelPlan::roster)) {
        roster.names[roster.count] = files.readLine(channelPlan::roster);
        files.readLine(channelPlan::roster);  // the number line: written, never interpreted
        ++roster.count;
    }
    files.close(channelPlan::roster);
    return roster;
}

void writeEntries(FileChannels& files, FileChannel channel, const Roster& roster) {
    // Since k starts at 1, names[0] is followed by the line "1"; a count of 0 writes nothing.
    for (int k = 1; k <= roster.count; ++k) {
        files.writeLine(channel, roster.names[k - 1]);
        files.writeLine(channel, std::to_string(k));
    }
}

}  // namespace marvane::RosterFile
