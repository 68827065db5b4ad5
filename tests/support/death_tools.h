// Helpers for death tests of the fatal stop: its report goes to standard
// output, which GoogleTest's matcher does not read.
#pragma once

#include <string>
#include <string_view>

namespace marvane::testing {

// A regular expression that matches exactly `text`.
std::string exactly(std::string_view text);

// In the dying child: standard output goes where the matcher reads, and
// standard input is no terminal, so the stop does not wait for a key.
void redirectForStop();

}  // namespace marvane::testing
