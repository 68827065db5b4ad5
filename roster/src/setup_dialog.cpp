#include "roster/setup_dialog.h"

#include <string>

#include "roster/channel_plan.h"
#include "roster/roster_file.h"

namespace marvane {

ExitStatus SetupDialog(Console& screen, FileChannels& files, std::string_view versionText) {
    screen.writeLine(std::string("Marvane Version ") + std::string(versionText) + " Setup.");
    screen.writeLine("");
    screen.writeLine("Enter a blank line when finished.");

    Roster roster;
    while (roster.count < Roster::capacity) {
        std::string name = screen.readLine("Enter Users Name: ");
        if (name.empty()) break;
        roster.names[roster.count++] = std::move(name);
    }

    // The file is opened before the count is checked: an empty setup leaves
    // an empty roster behind, which the next run's presence test removes.
    files.open(channelPlan::roster, rosterFileName, FileMode::output);
    if (roster.count < 1) {
        screen.writeLine("Config Invalid, Exiting..");
        return ExitStatus::failure;
    }
    RosterFile::writeEntries(files, channelPlan::roster, roster);
    files.close(channelPlan::roster);

    screen.writeLine("");
    screen.writeLine("Setup Saved. Please Read The Documentation For Further Setup Notes");
    screen.writeLine("");
    return ExitStatus::normal;
}

}  // namespace marvane
