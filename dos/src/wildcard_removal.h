// Deleting files by a name whose last part may hold DOS wildcards
// (FileChannels::remove in file_channels.h): the DOS comparison of a pattern
// with a host entry, and the regular files of a directory that match. The
// program's interface has it; the run itself names one file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvane::dosname {

// Whether host entry `name` matches the DOS pattern `pattern` (a shaped part
// that may hold `*` and `?`), compared as DOS compares 8.3 names: each of the
// base and the extension padded with blanks, `*` standing for `?` up to the
// end of its field, `?` matching any character or the padding, letters
// without regard to case. Host names that are no 8.3 name never match.
bool wildcardMatches(std::string_view pattern, std::string_view name);

// Names of the regular files in host directory `directory` that match
// `pattern` (see wildcardMatches), in byte order.
std::vector<std::string> matchingFiles(const std::string& directory, std::string_view pattern);

}  // namespace marvane::dosname
