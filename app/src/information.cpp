#include "app/information.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace marvane {

namespace {

// Kept within 80 columns, since it goes to a terminal as it is.
constexpr std::string_view usageText =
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

}  // namespace

std::optional<std::string> informationAskedFor(std::string_view commandTail, std::string_view version,
                                               std::string_view notice) {
    // Only spaces are skipped, as for the start command itself.
    const std::size_t start = commandTail.find_first_not_of(' ');
    const std::string_view word = start == std::string_view::npos ? std::string_view() : commandTail.substr(start);
    if (word == "--help") return std::string(usageText);
    if (word == "--version") {
        std::string text = "marvane ";
        text += version;
        text += '\n';
        text += notice;
        text += '\n';
        return text;
    }
    return std::nullopt;
}

int showInformation(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    const int error = errno;
    std::fprintf(stderr, "marvane: cannot write to standard output: %s\n", std::strerror(error));
    return 1;
}

}  // namespace marvane
