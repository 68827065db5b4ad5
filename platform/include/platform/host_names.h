// Host paths for DOS names: where a name starts, how parts are joined, and
// finding a part in a directory.
//
// The DOS machine shapes a name by its own rules and walks it part by part
// through these calls, so a host decides only what its file system decides.
// Every host implements them (host_names-<host>.cpp, chosen by the build):
//   - POSIX drops the drive letter, starts absolute names at "/", and looks
//     names up without regard to ASCII letter case (an entry spelled exactly
//     as asked wins, in the caller's order of spellings, otherwise the first
//     entry in byte order that equals it ignoring case), because its file
//     names have case and DOS names have none;
//   - Windows keeps the drive ("C:\"; a name without one starts at the
//     current drive's root); a name that begins with two separators is a
//     network (UNC) name whose root is the host's (networkRoot); its own
//     lookup has no letter case, so the operator's spelling (the first)
//     finds whichever entry the host matches to it, without a listing.
// Nothing here throws or reports: a listing that fails gives the host's code
// (errno on POSIX, GetLastError() on Windows) for the caller to map.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace marvane::host {

// The root a name begins with when the host has names of its own beyond a
// drive: on Windows `\\server\share`, `\\?\C:\` and `\\?\UNC\server\share`
// (the long-path prefix part of the root). `length` is how many characters
// of the name it takes (0: none, the DOS rules apply from the start); `root`
// is the directory the rest of the name starts from, the name's own
// characters with its separators as the host writes them; `refused` is a
// name beginning with two separators that is no such root (a device path
// `\\.\`, a server without a share). POSIX has none: `//x` is `/x`.
struct NetworkRoot {
    std::size_t length = 0;
    std::string root;
    bool refused = false;
};
NetworkRoot networkRoot(std::string_view name);

// The directory an absolute name starts from; `drive` is the name's drive
// letter, 0 when it has none.
std::string rootDirectory(char drive);

// The directory a relative name starts from, for a name with drive letter
// `drive` (0 when none).
std::string currentDirectory(char drive);

// `part` inside `directory`.
std::string joinPath(const std::string& directory, const std::string& part);

// The entry of `directory` that one name part names. `spellings` are that
// part's spellings in order of preference, all equal ignoring ASCII letter
// case: the first that exists as spelled wins, which needs no listing of
// the directory (so a directory that may be entered but not read still
// works); otherwise the first entry in byte order that equals them ignoring
// case. When the host refuses to look at a spelling for another reason than
// its absence, that spelling is kept and counted as found, so that the
// refusal reaches the caller through the open that follows. A listing that
// fails gives its error in `listingError` (not found).
// `kind` is what the entry is where the look that found it told without
// another one (no link, no listing): else unknown, and isNonDirectory tells.
struct EntryLookup {
    std::string name;
    bool found = false;
    int listingError = 0;
    enum class Kind { unknown, directory, other } kind = Kind::unknown;
};
EntryLookup findEntry(const std::string& directory, const std::vector<std::string>& spellings);

// True when `path` names an existing entry that is not a directory.
bool isNonDirectory(const std::string& path);

// The names of the regular files in `directory` (links not followed), in no
// particular order; none when it cannot be read.
std::vector<std::string> regularFiles(const std::string& directory);

}  // namespace marvane::host
