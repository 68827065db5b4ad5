#include "platform/host_files.h"

#include "held_output-posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

namespace marvane::host {

namespace {

int fd(FileHandle file) { return static_cast<int>(file); }

int openFlags(Access access) {
    switch (access) {
    case Access::read: return O_RDONLY;
    case Access::write: return O_WRONLY;
    case Access::readWrite: return O_RDWR;
    }
    return O_RDONLY;
}

// O_NONBLOCK only for the open: a FIFO without its other end, or a serial
// line without carrier, would otherwise keep the open waiting for good.
// Reads and writes then wait as usual: the flag comes off again with one
// F_SETFL, which sets only the flags that may change after the open
// (O_APPEND, O_NONBLOCK, O_ASYNC, O_DIRECT, O_NOATIME), so given `flags` as
// asked it needs no F_GETFL first. A regular file keeps the flag, which
// changes nothing for one: its reads and writes never wait on another
// program. `st` is what was opened (the fstat that tells a regular file).
// `at` is the directory a relative `path` starts from.
int openFd(int at, const std::string& path, int flags, mode_t permissions, FileHandle& file, struct stat& st) {
    int opened;
    do opened = ::openat(at, path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, permissions);
    while (opened < 0 && errno == EINTR);
    file = noFile;
    if (opened < 0) return errno;
    if (::fstat(opened, &st) != 0 || (!S_ISREG(st.st_mode) && ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) < 0)) {
        const int error = errno;
        ::close(opened);
        return error;
    }
    file = opened;
    return 0;
}

void describe(const struct stat& st, FileStatus& status) {
    status.exists = true;
    status.directory = S_ISDIR(st.st_mode);
    status.regular = S_ISREG(st.st_mode);
    status.fifo = S_ISFIFO(st.st_mode);
    // The read-only attribute as DOS emulators on POSIX read it.
    status.readOnly = (st.st_mode & S_IWUSR) == 0;
    status.device = static_cast<std::uint64_t>(st.st_dev);
    status.id = static_cast<std::uint64_t>(st.st_ino);
    status.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

int pathStatus(const std::string& path, FileStatus& status) {
    writeHeldOutput();  // a look at the disk may wait
    status = {};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    describe(st, status);
    return 0;
}

int handleStatus(FileHandle file, FileStatus& status) {
    status = {};
    struct stat st {};
    if (::fstat(fd(file), &st) != 0) return errno;
    describe(st, status);
    return 0;
}

namespace {

// A descriptor of the walk below, closed when it is let go.
class Held {
public:
    Held() = default;
    explicit Held(int fd) : fd_(fd) {}
    ~Held() {
        if (fd_ >= 0) ::close(fd_);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held& operator=(Held&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

struct PathParts {
    std::string directory;
    std::string last;
};

PathParts split(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The directory held by a descriptor that grants no access, only a place
// to open from: what its name leads to now can no longer change under us.
int holdDirectory(int at, const std::string& directory, Held& held) {
    int fd;
    do fd = ::openat(at, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    held = Held(fd);
    return 0;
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

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The kernel's own limit on a chain of links; also bounds how often a file
// swapped under the walk is looked at again.
constexpr int walkLimit = 40;

// An open that follows links in the last part only when each is the
// user's own or root's. Each step looks at a part through a descriptor of
// its own (O_PATH | O_NOFOLLOW), decides by what that descriptor shows,
// and goes on from it: a link's target is read from the link's descriptor
// and opened relative to the directory held, and a file that is no link is
// opened without following and must be the very file looked at. So a rename
// between the check and the open cannot put another file in its place.
// Reopening the O_PATH descriptor itself (through /proc/self/fd) would be
// simpler, but a descriptor of a link reopens as ELOOP.
int openTrusted(const std::string& path, int flags, bool create, FileHandle& file, struct stat& opened) {
    file = noFile;
    // Most names end in no link: then one open that follows none in the last
    // part (O_NOFOLLOW) is the whole walk, and a missing file is made by one
    // that refuses whatever is there, a link included (O_EXCL). A link there
    // (ELOOP), or a file made meanwhile (EEXIST), takes the walk.
    int error = openFd(AT_FDCWD, path, flags | O_NOFOLLOW, 0, file, opened);
    if (error == ENOENT && create)
        error = openFd(AT_FDCWD, path, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, file, opened);
    if (error != ELOOP && error != EEXIST) return error;
    const PathParts parts = split(path);
    Held directory;
    if (const int error = holdDirectory(AT_FDCWD, parts.directory, directory)) return error;
    std::string last = parts.last.empty() ? "." : parts.last;
    for (int steps = 0; steps < walkLimit; ++steps) {
        int found;
        do found = ::openat(directory.fd(), last.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        while (found < 0 && errno == EINTR);
        if (found < 0) {
            if (errno != ENOENT || !create) return errno;
            // Missing (a trusted link's target included): made here, in the
            // held directory, and never through a link put there since.
            const int error = openFd(directory.fd(), last, flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0666, file, opened);
            if (error == EEXIST) continue;  // made meanwhile: looked at as it is
            return error;
        }
        const Held part(found);
        struct stat seen {};
        if (::fstatat(part.fd(), "", &seen, AT_EMPTY_PATH) != 0) return errno;
        if (!S_ISLNK(seen.st_mode)) {
            const int error = openFd(directory.fd(), last, flags | O_NOFOLLOW, 0, file, opened);
            if (error == ELOOP) continue;  // a link put there since
            if (error) return error;
            if (sameFile(opened, seen)) return 0;
            ::close(static_cast<int>(file));
            file = noFile;
            // Another file put there since: looked at again.
        }
        if (seen.st_uid != ::geteuid() && seen.st_uid != 0) return EACCES;
        std::string target;
        if (const int error = readLink(part.fd(), target)) return error;
        if (target.empty()) return ENOENT;
        const PathParts next = split(target);
        Held beyond;
        if (const int error = holdDirectory(directory.fd(), next.directory, beyond)) return error;
        directory = std::move(beyond);
        last = next.last.empty() ? "." : next.last;
    }
    return ELOOP;
}

int openWithLinks(const std::string& path, int flags, bool create, Links links, FileHandle& file, struct stat& opened) {
    if (links == Links::trusted) return openTrusted(path, flags, create, file, opened);
    if (!create) return openFd(AT_FDCWD, path, flags, 0, file, opened);
    const int error = openFd(AT_FDCWD, path, flags | O_CREAT | O_EXCL, 0666, file, opened);
    // A dangling symbolic link (or a file made meanwhile): O_EXCL refuses
    // it, a plain create makes the file it points to.
    if (error == EEXIST) return openFd(AT_FDCWD, path, flags | O_CREAT, 0666, file, opened);
    return error;
}

}  // namespace

// The use plays no part: the locks (lockFile) keep others out.
int openExisting(const std::string& path, Access access, FileHandle& file, Links links, Use, FileStatus* opened) {
    struct stat st {};
    const int error = openWithLinks(path, openFlags(access), false, links, file, st);
    if (error == 0 && opened) describe(st, *opened);
    return error;
}

int createFile(const std::string& path, Access access, FileHandle& file, Links links, Use, FileStatus* opened) {
    struct stat st {};
    const int error = openWithLinks(path, openFlags(access), true, links, file, st);
    if (error == 0 && opened) describe(st, *opened);
    return error;
}

bool ownHandleRefusesReopen() { return false; }

int closeFile(FileHandle file) { return ::close(fd(file)) == 0 || errno == EINTR ? 0 : errno; }

namespace {

// A file system that offers no lock service (some network and FUSE file
// systems): nothing can conflict there. EINVAL means that only from flock;
// from F_OFD_SETLK it is a kernel or a call that cannot take the lock asked
// for, which must not pass for a lock taken.
bool noLockService(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP; }
bool noFlockHere(int error) { return noLockService(error) || error == EINVAL; }

int recordLock(int file, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // from the first byte to the end, however long the file grows
    lock.l_pid = 0;            // an open-file-description lock has no process
    while (::fcntl(file, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

// flock first: a refused flock leaves the record lock as it was, and a
// refused record lock lets go of the flock it follows; either way the caller
// knows to take its old kind again (host_files.h).
int lockFile(FileHandle file, bool exclusive) {
    bool flocked = true;
    if (::flock(fd(file), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return EAGAIN;
        if (!noFlockHere(errno)) return errno;
        flocked = false;
    }
    const int error = recordLock(fd(file), exclusive ? F_WRLCK : F_RDLCK);
    if (error == 0 || noLockService(error)) return 0;
    if (flocked) ::flock(fd(file), LOCK_UN);
    return error == EACCES || error == EAGAIN ? EAGAIN : error;
}

void unlockFile(FileHandle file) {
    recordLock(fd(file), F_UNLCK);
    ::flock(fd(file), LOCK_UN);
}

int readNext(FileHandle file, char* data, std::size_t size, std::size_t& got) {
    ssize_t done;
    do done = ::read(fd(file), data, size);
    while (done < 0 && errno == EINTR);
    got = done < 0 ? 0 : static_cast<std::size_t>(done);
    return done < 0 ? errno : 0;
}

int readAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        const ssize_t done =
            ::pread(fd(file), data + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (done == 0) break;
        got += static_cast<std::size_t>(done);
    }
    return 0;
}

int readSomeAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got) {
    ssize_t done;
    do done = ::pread(fd(file), data, size, static_cast<off_t>(offset));
    while (done < 0 && errno == EINTR);
    got = done < 0 ? 0 : static_cast<std::size_t>(done);
    return done < 0 ? errno : 0;
}

namespace {

int writeAll(int file, const char* data, std::size_t size, std::int64_t offset, bool positioned) {
    while (size > 0) {
        const ssize_t done =
            positioned ? ::pwrite(file, data, size, static_cast<off_t>(offset)) : ::write(file, data, size);
        if (done < 0) {
            if (errno == EINTR) continue;
            if (positioned && errno == ESPIPE) {
                positioned = false;
                continue;
            }
            return errno;
        }
        if (done == 0) return ENOSPC;
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += done;
    }
    return 0;
}

}  // namespace

int writeNext(FileHandle file, const char* data, std::size_t size) { return writeAll(fd(file), data, size, 0, false); }

int writeAt(FileHandle file, std::int64_t offset, const char* data, std::size_t size) {
    return writeAll(fd(file), data, size, offset, true);
}

int truncateFile(FileHandle file) { return ::ftruncate(fd(file), 0) == 0 ? 0 : errno; }

int seekToEnd(FileHandle file) { return ::lseek(fd(file), 0, SEEK_END) >= 0 || errno == ESPIPE ? 0 : errno; }

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int removeOpenFile(const std::string& path, FileHandle file, bool& removed) {
    removed = false;
    struct stat opened = {}, named = {};
    if (::fstat(fd(file), &opened) != 0) return errno;
    if (::stat(path.c_str(), &named) != 0) return errno == ENOENT ? 0 : errno;
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return 0;
    if (::unlink(path.c_str()) != 0) return errno;
    removed = true;
    return 0;
}

std::int64_t largestOffset() { return std::numeric_limits<off_t>::max(); }

}  // namespace marvane::host
