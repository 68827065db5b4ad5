#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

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
// Reads and writes then wait as usual.
int openFd(const std::string& path, int flags, mode_t permissions, FileHandle& file) {
    int opened;
    do opened = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, permissions);
    while (opened < 0 && errno == EINTR);
    file = noFile;
    if (opened < 0) return errno;
    const int status = ::fcntl(opened, F_GETFL);
    if (status < 0 || ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK) < 0) {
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
}

}  // namespace

int pathStatus(const std::string& path, FileStatus& status) {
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

// The owner of the link `path`'s last part is the user the process runs as,
// or the owner of the directory that holds the link.
bool trustedLink(const std::string& path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return false;
    if (link.st_uid == ::geteuid()) return true;
    const std::size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat holder {};
    return ::stat(directory.c_str(), &holder) == 0 && holder.st_uid == link.st_uid;
}

// An open that follows a link in the last part only when it is trusted:
// tried without following first, so that a file that is no link is opened
// as it is, whatever appears in its place afterwards.
int openWithLinks(const std::string& path, int flags, mode_t permissions, Links links, FileHandle& file) {
    if (links == Links::followed) return openFd(path, flags, permissions, file);
    const int error = openFd(path, flags | O_NOFOLLOW, permissions, file);
    if (error != ELOOP) return error;
    // ELOOP: the last part is a link (or the directory parts loop, which a
    // second open reports again).
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !trustedLink(path)) return EACCES;
    return openFd(path, flags, permissions, file);
}

}  // namespace

int openExisting(const std::string& path, Access access, FileHandle& file, Links links) {
    return openWithLinks(path, openFlags(access), 0, links, file);
}

int createFile(const std::string& path, Access access, FileHandle& file, Links links) {
    const int error = openFd(path, openFlags(access) | O_CREAT | O_EXCL, 0666, file);
    // A dangling symbolic link (or a file made meanwhile): O_EXCL refuses
    // it, a plain create makes the file it points to.
    if (error == EEXIST) return openWithLinks(path, openFlags(access) | O_CREAT, 0666, links, file);
    return error;
}

int closeFile(FileHandle file) {
    return ::close(fd(file)) == 0 || errno == EINTR ? 0 : errno;
}

namespace {

// A file system that offers no locks of a kind (some network and FUSE file
// systems): nothing can conflict there.
bool noLocksHere(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL; }

}  // namespace

// flock first: it is the one that conflicts between two descriptions of one
// process, and letting go of it again touches no other lock of ours.
int lockFile(FileHandle file, bool exclusive) {
    bool flocked = true;
    if (::flock(fd(file), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return EAGAIN;
        if (!noLocksHere(errno)) return errno;
        flocked = false;
    }
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;  // from the first byte to the end, however long the file grows
    int error = 0;
    while (::fcntl(fd(file), F_SETLK, &lock) != 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
    }
    if (error == 0 || noLocksHere(error)) return 0;
    if (flocked) ::flock(fd(file), LOCK_UN);
    return error == EACCES || error == EAGAIN ? EAGAIN : error;
}

void unlockFile(FileHandle file) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd(file), F_SETLK, &lock);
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
        const ssize_t done = ::pread(fd(file), data + got, size - got,
                                     static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (done < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (done == 0) break;
        got += static_cast<std::size_t>(done);
    }
    return 0;
}

namespace {

int writeAll(int file, const char* data, std::size_t size, std::int64_t offset, bool positioned) {
    while (size > 0) {
        const ssize_t done = positioned ? ::pwrite(file, data, size, static_cast<off_t>(offset))
                                        : ::write(file, data, size);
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

int writeNext(FileHandle file, const char* data, std::size_t size) {
    return writeAll(fd(file), data, size, 0, false);
}

int writeAt(FileHandle file, std::int64_t offset, const char* data, std::size_t size) {
    return writeAll(fd(file), data, size, offset, true);
}

int truncateFile(FileHandle file) { return ::ftruncate(fd(file), 0) == 0 ? 0 : errno; }

int seekToEnd(FileHandle file) {
    return ::lseek(fd(file), 0, SEEK_END) >= 0 || errno == ESPIPE ? 0 : errno;
}

int removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int removeOpenFile(const std::string& path, FileHandle file, bool& removed) {
    removed = false;
    struct stat opened {}, named {};
    if (::fstat(fd(file), &opened) != 0) return errno;
    if (::stat(path.c_str(), &named) != 0) return errno == ENOENT ? 0 : errno;
    if (named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) return 0;
    if (::unlink(path.c_str()) != 0) return errno;
    removed = true;
    return 0;
}

std::int64_t largestOffset() { return std::numeric_limits<off_t>::max(); }

}  // namespace marvane::host
