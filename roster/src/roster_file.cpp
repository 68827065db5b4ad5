#include "roster/roster_file.h"

#include <string>
#include <vector>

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

// Put together first and written in one piece (ten names of 255 characters
// are about 2.6 KB): a kill can cut a roster only before or after its write,
// never between two of its lines.
void writeEntries(FileChannels& files, FileChannel channel, const Roster& roster) {
    std::vector<std::string> lines;
    for (int k = 1; k <= roster.count; ++k) {
        lines.push_back(roster.names[k - 1]);
        lines.push_back(std::to_string(k));
    }
    files.writeLines(channel, lines);
}

}  // namespace marvane::RosterFile
