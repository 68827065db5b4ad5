/*
 * Decides whether the command tail asks for help or the version, and prints the resulting text.
 * The caller passes the text from the first function to the second.
 */
#include "app/information.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "help.h"

namespace marvane {

std::optional<std::string> informationAskedFor(std::string_view commandTail, std::string_view version,
                                               std::string_view notice) {
    // Only spaces are skipped, as for the start command itself.
    const std::size_t start = commandTail.find_first_not_of(' ');
    // An empty or all-blank tail gives npos, and substr(npos) would throw std::out_of_range.
    const std::string_view word = start == std::string_view::npos ? std::string_view() : commandTail.substr(start);
    if (word == "--help") return usageText();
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
    // fwrite may only fill the buffer, so a full disk can first show at the flush.
    if (std::fflush(stdout) == 0 && written) return 0;
    // Saved first, since fprintf may change errno.
    const int error = errno;
    std::fprintf(stderr, "marvane: cannot write to standard output: %s\n", std::strerror(error));
    return 1;
}

}  // namespace marvane
