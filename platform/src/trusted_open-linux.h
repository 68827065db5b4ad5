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
    // host_files-posix.h): the host's error, 0 with `file` set.
    int (*open)(int at, const std::string& name, int flags, mode_t permissions, FileHandle& file);
    // The exclusive create of a missing file (makeFile): as `open`.
    int (*make)(int at, const std::string& name, int flags, FileHandle& file);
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
// never through a link put there since. The host's error, 0 with `file` set:
// EACCES for a link of another owner, ELOOP for a chain (or a file swapped
// under the walk) that does not settle within the kernel's own limit of 40.
int openTrusted(const std::string& path, int flags, bool create, FileHandle& file,
                const TrustedOpenCalls& calls = systemTrustedOpenCalls());

}  // namespace marvane::host
