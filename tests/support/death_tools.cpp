/*
 * Turns literal text into an anchored pattern with a backslash before each metacharacter, so "a.b"
 * becomes "^a\.b$", and rewires the calling process's standard streams with dup2.
 */
#include "tests/support/death_tools.h"

#include <fcntl.h>
#include <unistd.h>

namespace marvane::testing {

std::string exactly(std::string_view text) {
    std::string pattern = "^";
    for (char c : text) {
        if (std::string_view(".[]{}()\\*+?^$|").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

void redirectForStop() {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
}

}  // namespace marvane::testing
