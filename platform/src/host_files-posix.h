// What the POSIX host's file operations share with the trusted open's walk
// (trusted_open-linux.h): the one way a file is opened and made, a
// descriptor closed when it is let go, and a path's last part apart.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/host_files.h"

namespace marvane::host {

// Opens `path` relative to the directory `at` (AT_FDCWD: the current one)
// with `flags` and, for a created file, `permissions`; never waits in the
// open itself (a FIFO without its other end, a line without carrier). The
// host's error, 0 with `file` set and `st` the status of the file opened.
int openFile(int at, const std::string& path, int flags, mode_t permissions, FileHandle& file, struct stat& st);

// Makes a missing file by an exclusive create, as openFile opens; the file
// is the one just made, and its owner may write it whatever the umask.
int makeFile(int at, const std::string& path, int flags, FileHandle& file, struct stat& st);

// A descriptor, closed when it is let go.
class HeldDescriptor {
public:
    HeldDescriptor() = default;
    explicit HeldDescriptor(int fd) : fd_(fd) {}
    ~HeldDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(HeldDescriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct PathParts {
    std::string directory;  // "." for a bare name
    std::string last;
};

inline PathParts splitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

inline bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace marvane::host
