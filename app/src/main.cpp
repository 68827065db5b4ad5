// Marvane: starts the BBS already logged in as one of up to ten local users.
#include "app/banner.h"
#include "app/information.h"
#include "app/run_end.h"
#include "login/bbs_hand_off.h"
#include "login/login_menu.h"
#include "roster/presence.h"
#include "roster/setup_dialog.h"

namespace marvane {
namespace {

// A run: without a roster the setup dialog, else the menu and, unless the
// operator quits there, the hand-off to the BBS. A failure anywhere is
// thrown and ends the run in endRun.
ExitStatus run(Machine& machine) {
    machine.console.clearScreen();
    if (!PresenceTest(machine.files)) return SetupDialog(machine.console, machine.files, versionText);
    const std::optional<std::string> user =
        LoginMenu(machine.console, machine.files, Banner{versionText, copyrightNotice});
    if (user) BbsHandOff(machine, *user);
    return ExitStatus::normal;
}

}  // namespace
}  // namespace marvane

int main(int argc, char** argv) {
    // Before anything takes the terminal or looks at a file.
    if (const auto text = marvane::informationAskedFor(marvane::commandTailOf(argc, argv), marvane::versionText,
                                                       marvane::copyrightNotice))
        return marvane::showInformation(*text);
    marvane::Machine machine(marvane::takeOverHost(argc, argv));
    return marvane::endRun(machine, marvane::run);
}
