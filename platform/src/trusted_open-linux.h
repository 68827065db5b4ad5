// The trusted open's walk (Links::trusted in host_files.h): an open that
// follows a symbolic link in the last part only when the link is the user's
// own or root's, each link of a chain alike, and opens the very file it
// looked at.
//
// It needs what Linux alone offers together: descriptors that only hold a
// place (O_PATH), the status of such a descriptor (AT_EMPTY_PATH), and a
// link's target read through the link's own descriptor (readlinkat with an
// empty name). The calls go through a table that a test may replace, so
// that a file swapped between two of them is a row of a table rather than
// a race to win.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host_files-posix.h"
#include "platform/host_files.h"

namespace marvane::host {

struct TrustedOpenCalls {
    // openat(2) for a descriptor that only holds a place: `flags` (O_PATH
    // among them) as given. The descriptor, or -1 with errno set.
    int (*hold)(int at, const char* name, int flags);
    // The open proper, relative to the directory `at` (openFile in
    // host_files-posix.h): the host's error, 0 with `file` set and `st` what
    // it opened.
    int (*open)(int at, const std::string& name, int flags, mode_t permissions, FileHandle& file, struct stat& st);
    // The exclusive create of a missing file (makeFile): as `open`.
    int (*make)(int at, const std::string& name, int flags, FileHandle& file, struct stat& st);
};

// The calls of the host itself.
const TrustedOpenCalls& systemTrustedOpenCalls();

// Holds `directory` (relative to the directory `at`) by a descriptor that
// grants no access, only a place to open from: what its name leads to can no
// longer change under the caller. The host's error, 0 with `held` set.
int holdDirectory(int at, const std::string& directory, HeldDescriptor& held,
                  const TrustedOpenCalls& calls = systemTrustedOpenCalls());

// Opens `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR), creating a
// missing file when `create` says so: made in the directory the walk holds,
// never through a link put there since. The host's error, 0 with `file` set
// and `st` the status of the file opened: EACCES for a link of another
// owner, ELOOP for a chain (or a file swapped under the walk) that does not
// settle within the kernel's own limit of 40. Most names end in no link:
// for them the whole open is one open that follows none in the last part
// (or, for a missing file that may be made, one exclusive create that
// refuses whatever is there, a link included). Only a link there, or a file
// made meanwhile, takes the walk.
int openTrusted(const std::string& path, int flags, bool create, FileHandle& file, struct stat& st,
                const TrustedOpenCalls& calls = systemTrustedOpenCalls());

// The walk itself, for a last part that is, or has just become, a link:
// the directory held, each part looked at through a descriptor of its own.
// As openTrusted.
int walkTrusted(const std::string& path, int flags, bool create, FileHandle& file, struct stat& st,
                const TrustedOpenCalls& calls = systemTrustedOpenCalls());

}  // namespace marvane::host
