/*
 * Supplies the POSIX wording that usageText() splices into the shared help text.
 */
#include "help.h"

namespace marvane {

// The views point at string literals, which outlive the call, so the result can be kept; a view of
// a local std::string would dangle.
HostUsage hostUsage() {
    return {
        .command =
            "The start command is all the arguments joined by single spaces, run by\n"
            "/bin/sh -c or by the program COMSPEC names; quote it as a whole to keep\n"
            "quotes inside it. Without a command an interactive shell starts. There are\n"
            "no options: \"marvane --help\" and \"marvane --version\", alone, show this\n"
            "text or the version instead of a run.\n",
        .environment =
            "  RA        the BBS system directory, which holds EXITINFO.BBS\n"
            "  COMSPEC   the program that runs the start command, with -c; else /bin/sh\n",
        .breakKeys = "Ctrl-C",
        .manual = "man marvane\n",
    };
}

}  // namespace marvane
