// What the POSIX host's file operations share with the trusted open's walk
// (trusted_open-linux.h): the one way a file is opened.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/host_files.h"

namespace marvane::host {

// Opens `path` relative to the directory `at` (AT_FDCWD: the current one)
// with `flags` and, for a created file, `permissions`; never waits in the
// open itself (a FIFO without its other end, a line without carrier). The
// host's error, 0 with `file` set.
int openFile(int at, const std::string& path, int flags, mode_t permissions, FileHandle& file);

}  // namespace marvane::host
