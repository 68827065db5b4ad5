/*
 * Supplies the Windows wording that usageText() splices into the shared help text.
 */
#include "help.h"

namespace marvane {

HostUsage hostUsage() {
    // Count the 80 columns on the printed text, not the source: each \" prints one character and
    // \\\\server prints as \\server. The break keys go into the middle of a sentence and so carry
    // no line end, unlike the other three parts.
    return {
        .command =
            "The start command is the rest of the command line exactly as typed. It runs\n"
            "as %COMSPEC% /S /C \"<command>\", which keeps every quote inside it:\n"
            "  marvane \"C:\\Program Files\\BBS\\bbs.exe\" \"Node 1\"\n"
            "Without COMSPEC, cmd.exe of the Windows system directory runs it; without a\n"
            "command an interactive cmd.exe starts. There are no options: \"marvane\n"
            "--help\" and \"marvane --version\", alone, show this text or the version\n"
            "instead of a run.\n",
        .environment =
            "  RA        the BBS system directory, which holds EXITINFO.BBS: a path with\n"
            "            its drive (C:\\BBS) or on a network share (\\\\server\\share\\BBS)\n"
            "  COMSPEC   the program that runs the start command, with /S /C; else cmd.exe\n",
        .breakKeys = "Ctrl-C or Ctrl-Break",
        .manual = "marvane.html, beside marvane.exe\n",
    };
}

}  // namespace marvane
