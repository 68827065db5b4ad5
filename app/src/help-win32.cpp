#include "help.h"

namespace marvane {

// Kept within 80 columns, since it goes to a console as it is.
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
        "The start command is the rest of the command line exactly as typed. It runs\n"
        "as %COMSPEC% /S /C \"<command>\", which keeps every quote inside it:\n"
        "  marvane \"C:\\Program Files\\BBS\\bbs.exe\" \"Node 1\"\n"
        "Without COMSPEC, cmd.exe of the Windows system directory runs it; without a\n"
        "command an interactive cmd.exe starts. There are no options: \"marvane\n"
        "--help\" and \"marvane --version\", alone, show this text or the version\n"
        "instead of a run.\n"
        "\n"
        "Environment:\n"
        "  RA        the BBS system directory, which holds EXITINFO.BBS: a path with\n"
        "            its drive (C:\\BBS) or on a network share (\\\\server\\share\\BBS)\n"
        "  COMSPEC   the program that runs the start command, with /S /C; else cmd.exe\n"
        "  NO_COLOR  set and not empty: the screens are drawn without colours\n"
        "\n"
        "Exit status: 0 after the BBS start command (whatever its own status), a\n"
        "saved setup or a quit at the menu; 1 after a stop with a message, a break\n"
        "with Ctrl-C or Ctrl-Break, or a setup without names.\n"
        "\n"
        "The full manual: marvane.html, beside marvane.exe\n";
}

}  // namespace marvane
