#include "trusted_open-linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host_files-posix.h"

namespace marvane::host {

namespace {

int holdAt(int at, const char* name, int flags) {
    int fd;
    do fd = ::openat(at, name, flags);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The target of the link that `link` (an O_PATH descriptor of the link
// itself) holds.
int readLink(int link, std::string& target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlinkat(link, "", buffer.data(), buffer.size());
        if (got < 0) return errno;
        if (static_cast<std::size_t>(got) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(got));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The kernel's own limit on a chain of links; also bounds how often a file
// swapped under the walk is looked at again.
constexpr int walkLimit = 40;

}  // namespace

int holdDirectory(int at, const std::string& directory, HeldDescriptor& held, const TrustedOpenCalls& calls) {
    const int fd = calls.hold(at, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    held = HeldDescriptor(fd);
    return 0;
}

const TrustedOpenCalls& systemTrustedOpenCalls() {
    static const TrustedOpenCalls calls{holdAt, openFile, makeFile};
    return calls;
}

// Each step looks at a part through a descriptor of its own (O_PATH |
// O_NOFOLLOW), decides by what that descriptor shows, and goes on from it: a
// link's target is read from the link's descriptor and opened relative to
// the directory held, and a file that is no link is opened without following
// and must be the very file looked at. So a rename between the check and the
// open cannot put another file in its place. Reopening the O_PATH descriptor
// itself (through /proc/self/fd) would be simpler, but a descriptor of a
// link reopens as ELOOP.
int walkTrusted(const std::string& path, int flags, bool create, FileHandle& file, struct stat& opened,
                const TrustedOpenCalls& calls) {
    file = noFile;
    const PathParts parts = splitPath(path);
    HeldDescriptor directory;
    if (const int error = holdDirectory(AT_FDCWD, parts.directory, directory, calls)) return error;
    std::string last = parts.last.empty() ? "." : parts.last;
    for (int steps = 0; steps < walkLimit; ++steps) {
        const int found = calls.hold(directory.fd(), last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (found < 0) {
            if (errno != ENOENT || !create) return errno;
            // Missing (a trusted link's target included): made here, in the
            // held directory, and never through a link put there since.
            const int error = calls.make(directory.fd(), last, flags | O_NOFOLLOW, file, opened);
            if (error == EEXIST) continue;  // made meanwhile: looked at as it is
            return error;
        }
        const HeldDescriptor part(found);
        struct stat seen{};
        if (::fstatat(part.fd(), "", &seen, AT_EMPTY_PATH) != 0) return errno;
        if (!S_ISLNK(seen.st_mode)) {
            const int error = calls.open(directory.fd(), last, flags | O_NOFOLLOW, 0, file, opened);
            // A link put there since, or the file taken away since (another
            // run's start-up check): looked at again, and made when missing.
            if (error == ELOOP || (error == ENOENT && create)) continue;
            if (error) return error;
            if (sameFile(opened, seen)) return 0;
            ::close(static_cast<int>(file));
            file = noFile;
            continue;  // another file put there since: looked at again
        }
        if (seen.st_uid != ::geteuid() && seen.st_uid != 0) return EACCES;
        std::string target;
        if (const int error = readLink(part.fd(), target)) return error;
        if (target.empty()) return ENOENT;
        const PathParts next = splitPath(target);
        HeldDescriptor beyond;
        if (const int error = holdDirectory(directory.fd(), next.directory, beyond, calls)) return error;
        directory = std::move(beyond);
        last = next.last.empty() ? "." : next.last;
    }
    return ELOOP;
}

// A last part that is no link opened without following is the very file
// the walk would find there; one that is a link now refuses (ELOOP), and an
// exclusive create refuses whatever is there (EEXIST): then the walk looks.
// Links among the directory parts are followed either way.
int openTrusted(const std::string& path, int flags, bool create, FileHandle& file, struct stat& opened,
                const TrustedOpenCalls& calls) {
    int error = calls.open(AT_FDCWD, path, flags | O_NOFOLLOW, 0, file, opened);
    if (error == ENOENT && create) error = calls.make(AT_FDCWD, path, flags | O_NOFOLLOW, file, opened);
    if (error != ELOOP && error != EEXIST) return error;
    return walkTrusted(path, flags, create, file, opened, calls);
}

}  // namespace marvane::host
