/*
 * Builds the help text by appending the host's parts from hostUsage() between fixed passages, in
 * reading order. The line ends at each joint are shared between both sides, so a change to one
 * side can break the layout.
 */
#include "help.h"

namespace marvane {

// Kept within 80 columns, since it goes to a terminal or console as it is.
std::string usageText() {
    const HostUsage host = hostUsage();
    std::string text =
        "Usage: marvane [BBS start command ...]\n"
        "\n"
        "Starts a bulletin-board system (BBS) already logged in as one of up to ten\n"
        "local users. Marvane works in the current directory. Without a roster\n"
        "(MARVANE.DAT) it asks for the users' names and saves them. With one it shows\n"
        "the users as a menu, copies the chosen user's template (01.DAT to 10.DAT)\n"
        "over EXITINFO.BBS in the BBS system directory, then runs the BBS start\n"
        "command and waits for it to end.\n"
        "\n";
    text += host.command;
    // The command part already ends its last line, so this leading line end makes the one blank
    // row before the heading.
    text += "\nEnvironment:\n";
    text += host.environment;
    text +=
        "  NO_COLOR  set and not empty: the screens are drawn without colours\n"
        "\n"
        "Exit status: 0 after the BBS start command (whatever its own status), a\n"
        "saved setup or a quit at the menu; 1 after a stop with a message, a break\n"
        "with ";
    // Completes the sentence left open above, as in "a break with Ctrl-C, or a setup without
    // names."
    text += host.breakKeys;
    text += ", or a setup without names.\n\nThe full manual: ";
    text += host.manual;
    return text;
}

}  // namespace marvane
