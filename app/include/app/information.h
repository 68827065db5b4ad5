// `marvane --help` and `marvane --version`: the one exception to "the whole
// command tail is the BBS start command", decided before the run takes the
// terminal, clears the screen or looks at a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marvane {

// The text the command tail asks for instead of a run: the usage text when
// the tail, after its leading spaces, is exactly "--help"; "marvane
// <version>" and the notice on two lines when it is exactly "--version".
// Any other tail (one word more, another letter case, a trailing blank, a
// leading tab) is a BBS start command: no text.
std::optional<std::string> informationAskedFor(std::string_view commandTail, std::string_view version,
                                               std::string_view notice);

// Writes `text` to standard output and returns the exit status: 0, or 1
// when it could not all be written, with a line on standard error saying so.
int showInformation(std::string_view text);

}  // namespace marvane
