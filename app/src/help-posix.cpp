#include "help.h"

namespace marvane {

// Kept within 80 columns, since it goes to a terminal as it is.
std::string_view usageText() {
    return
        "Usage: marvane [BBS start command ...]\n"
        "\n"
        "Starts a bulletin-board system (BBS) already logged in as one of up to ten\n"
        "local users. Marvane works in the current directory. Without a roster\n"
        "(MARVANE.DAT) it asks for the users' names and saves them. With one it shows\n"
        "the users as a menu, copies the chosen user's template (01.DAT to 10.DAT)\n"
        "over EXITINFO.BBS in the BBS system directory, then runs the BBS start\n"
        "command and waits for it to end.\n"
        "\n"
        "The start command is all the arguments joined by single spaces, run by\n"
        "/bin/sh -c or by the program COMSPEC names; quote it as a whole to keep\n"
        "quotes inside it. Without a command an interactive shell starts. There are\n"
        "no options: \"marvane --help\" and \"marvane --version\", alone, show this\n"
        "text or the version instead of a run.\n"
        "\n"
        "Environment:\n"
        "  RA        the BBS system directory, which holds EXITINFO.BBS\n"
        "  COMSPEC   the program that runs the start command, with -c; else /bin/sh\n"
        "  NO_COLOR  set and not empty: the screens are drawn without colours\n"
        "\n"
        "Exit status: 0 after the BBS start command (whatever its own status), a\n"
        "saved setup or a quit at the menu; 1 after a stop with a message, a break\n"
        "with Ctrl-C, or a setup without names.\n"
        "\n"
        "The full manual: man marvane\n";

}

}  // namespace marvane
