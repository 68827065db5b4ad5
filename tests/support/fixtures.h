// The bytes of the files a test lays out: rosters and record-like data.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace marvane::testing {

// A roster file's bytes for the names, in the program's own format.
std::string rosterBytes(const std::vector<std::string>& names);

// `size` bytes of a pattern that differs with `seed` and does not repeat
// with any short period, so a byte copied to the wrong place shows.
std::string patternBytes(std::size_t size, char seed);

}  // namespace marvane::testing
