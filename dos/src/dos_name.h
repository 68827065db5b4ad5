// DOS file names and their host paths.
//
// `\` and `/` both separate name parts; a drive prefix ("C:") is kept apart
// for the host (host_names.h), which on POSIX drops it. A name that begins
// with a separator is absolute, from the host's root; any other is relative
// to the current directory. A host may have roots of its own (Windows: a
// network name `\\server\share`, the long-path prefix `\\?\`): such a name
// is absolute from that root, kept as it is, and the DOS rules apply to the
// parts after it (host_names.h). Empty parts (doubled separators)
// collapse; "." and ".." pass through as they are. The DOS rules (refused
// characters, wildcards, one full stop per part, 8.3 shaping, upper-casing,
// 128 characters) apply to every part of a relative name and to the last
// part of an absolute one; the directory parts of an absolute name are host
// directories taken as they are.
//
// Each part is looked up by the host (on POSIX without regard to ASCII
// letter case): the operator's own spelling of it first, when the caller
// has one, then the part as shaped, then any spelling. A last part that
// matches nothing keeps its upper-cased DOS spelling, which is the name a
// created file gets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/failure.h"
#include "platform/host_files.h"

namespace marvane::dosname {

// Longest name the DOS rules accept, in characters.
inline constexpr std::size_t longestName = 128;

// A name after the DOS rules, before it meets the file system.
struct ParsedName {
    char drive = 0;    // the drive letter as given, 0 when none
    std::string root;  // the host's own root (a network name), empty when none
    bool absolute = false;
    std::vector<std::string> directories;  // shaped (relative) or as given
    std::string last;                      // shaped, upper-cased; may hold wildcards
                                           // only when `wildcards` was allowed
    bool hasWildcard = false;
    // Every part after the root (the directories, then the last) as the
    // name spelled it, before any shaping.
    std::vector<std::string> spelled;
};

enum class Wildcards { refused, allowed };

// Applies the DOS rules. Returns the failure ("Bad file name", "Bad file
// name or number") instead of a name when the rules refuse it.
struct ParseResult {
    std::optional<ParsedName> name;
    Failure failure = Failure::badFileName;
};
ParseResult parse(std::string_view dosName, Wildcards wildcards = Wildcards::refused);

// Shapes one name part: upper-cased, a full stop inserted after the eighth
// character of a longer base, the extension cut to three characters. Empty
// optional when the part is refused (a refused character, a second full stop,
// a wildcard unless `wildcards` allows it, an empty part).
std::optional<std::string> shapePart(std::string_view part, Wildcards wildcards = Wildcards::refused);

// The host path a parsed name resolves to, found part by part without regard
// to letter case, relative to `base` (the current directory when empty).
// `spelling`, when given, is the same name as the operator wrote it before
// it was upper-cased (RA's own value): a part it spells the same ignoring
// case is looked up in that spelling first. When the path that every part's
// first spelling makes is there, as it mostly is, one look at it stands for
// the lookups of all its parts: each of them would choose that spelling.
struct Resolved {
    std::string path;               // host path to use
    std::string directory;          // host path of the directory holding it
    bool directoryMissing = false;  // a directory part does not exist
    bool exists = false;            // the last part names an existing entry
    int listingError = 0;           // a directory that had to be listed could not be
    // What `path` leads to (links followed), when the lookup has seen it
    // already: an existing entry's status, or no entry at all after a
    // listing found none. Otherwise the caller looks (pathStatus).
    std::optional<host::FileStatus> status;
};
Resolved resolve(const ParsedName& name, const std::string& base = {}, const ParsedName* spelling = nullptr);

}  // namespace marvane::dosname
