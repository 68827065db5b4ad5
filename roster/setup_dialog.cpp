#include "roster/setup_dialog.h"

#include <string>

#include "app/version.h"
#include "platform/console.h"
#include "platform/fatal_stop.h"
#include "platform/file.h"
#include "roster/roster_file.h"

namespace marvane {

void SetupDialog() {
    Console& screen = console();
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
    constexpr FileChannel rosterChannel = 1;
    file::open(rosterChannel, rosterFileName, FileMode::output);
    if (roster.count < 1) {
        screen.writeLine("Config Invalid, Exiting..");
        endRun(ExitStatus::failure);
    }
    RosterFile::writeEntries(rosterChannel, roster);
    file::close(rosterChannel);

    screen.writeLine("");
    screen.writeLine("Setup Saved. Please Read The Documentation For Further Setup Notes");
    screen.writeLine("");
    endRun();
}

}  // namespace marvane
