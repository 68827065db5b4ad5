#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>

#include "held_output-posix.h"
#include "host_files-posix.h"
#include "trusted_open-linux.h"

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

// O_NONBLOCK only for the open: a FIFO without its other end, or a serial
// line without carrier, would otherwise keep the open waiting for good.
// Reads and writes then wait as usual: the flag comes off again with one
// F_SETFL, which sets only the flags that may change after the open
// (O_APPEND, O_NONBLOCK, O_ASYNC, O_DIRECT, O_NOATIME), so given `flags` as
// asked it needs no F_GETFL first. A regular file keeps the flag, which
// changes nothing for one: its reads and writes never wait on another
// program. The fstat that tells a regular file is what the caller gets.
int openFile(int at, const std::string& path, int flags, mode_t permissions, FileHandle& file, struct stat& st) {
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

namespace {

// A file just made by this open (`st` its status): plain, its owner may
// write it whatever the umask (0222 would make it read-only, and the run
// could then neither write nor remove its own file); the rest of the mode is
// the umask's. A host that refuses the change (FAT, SMB) keeps the file as
// it made it. `st` follows the change.
void letOwnerWrite(FileHandle file, struct stat& st) {
    if ((st.st_mode & S_IWUSR) != 0) return;
    const mode_t mode = (st.st_mode & 07777) | S_IWUSR;
    int done;
    while ((done = ::fchmod(static_cast<int>(file), mode)) != 0 && errno == EINTR) {
    }
    if (done == 0) st.st_mode |= S_IWUSR;
}

}  // namespace

int makeFile(int at, const std::string& path, int flags, FileHandle& file, struct stat& st) {
    const int error = openFile(at, path, flags | O_CREAT | O_EXCL, 0666, file, st);
    if (error == 0) letOwnerWrite(file, st);
    return error;
}

int pathStatus(const std::string& path, FileStatus& status) {
    writeHeldOutput();  // a look at the disk may wait
    status = {};
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    describe(st, status);
    return 0;
}

int handleStatus(FileHandle file, FileStatus& status) {
    status = {};
    struct stat st{};
    if (::fstat(fd(file), &st) != 0) return errno;
    describe(st, status);
    return 0;
}

namespace {

int openWithLinks(const std::string& path, int flags, bool create, Links links, FileHandle& file, struct stat& st) {
    if (links == Links::trusted) return openTrusted(path, flags, create, file, st);
    if (!create) return openFile(AT_FDCWD, path, flags, 0, file, st);
    const int error = makeFile(AT_FDCWD, path, flags, file, st);
    // A dangling symbolic link (or a file made meanwhile): O_EXCL refuses
    // it, a plain create makes the file it points to.
    if (error == EEXIST) return openFile(AT_FDCWD, path, flags | O_CREAT, 0666, file, st);
    return error;
}

}  // namespace

// The use plays no part: the locks (lockFile) keep others out.
int openExisting(const std::string& path, Access access, FileHandle& file, Links links, Use, FileStatus* opened) {
    writeHeldOutput();  // an open may wait on the disk
    struct stat st{};
    const int error = openWithLinks(path, openFlags(access), false, links, file, st);
    if (error == 0 && opened) describe(st, *opened);
    return error;
}

int createFile(const std::string& path, Access access, FileHandle& file, Links links, Use, FileStatus* opened) {
    writeHeldOutput();
    struct stat st{};
    const int error = openWithLinks(path, openFlags(access), true, links, file, st);
    if (error == 0 && opened) describe(st, *opened);
    return error;
}

bool ownHandleRefusesReopen() { return false; }

int closeFile(FileHandle file) { return ::close(fd(file)) == 0 || errno == EINTR ? 0 : errno; }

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

// copy_file_range is Linux's (and FreeBSD's since 13.0); elsewhere the
// caller copies.
int copyToEnd(FileHandle from, FileHandle to, std::int64_t offset, std::int64_t& copied) {
    copied = 0;
#ifndef __linux__
    static_cast<void>(from);
    static_cast<void>(to);
    static_cast<void>(offset);
    return ENOTSUP;
#else
    for (;;) {
        loff_t in = static_cast<loff_t>(offset + copied), out = in;
        const ssize_t done = ::copy_file_range(fd(from), &in, fd(to), &out, std::size_t{1} << 30, 0);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return errno;
        if (done == 0) return 0;
        copied += done;
    }
#endif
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

// POSIX has no removal through a descriptor: the name is looked at in the
// held directory and then unlinked there. Between the two only a program
// that renames another file into its place could make the wrong one go;
// runs of the program never do (they create a file only where none is, and
// remove one only while they hold it locked).
int removeOpenFile(const std::string& path, FileHandle file, bool& removed) {
    removed = false;
    struct stat opened = {}, named = {};
    if (::fstat(fd(file), &opened) != 0) return errno;
    const PathParts parts = splitPath(path);
    HeldDescriptor directory;
    if (const int error = holdDirectory(AT_FDCWD, parts.directory, directory))
        return error == ENOENT || error == ENOTDIR ? 0 : error;
    if (::fstatat(directory.fd(), parts.last.c_str(), &named, 0) != 0) return errno == ENOENT ? 0 : errno;
    if (!sameFile(named, opened)) return 0;
    if (::unlinkat(directory.fd(), parts.last.c_str(), 0) != 0) return errno == ENOENT ? 0 : errno;
    removed = true;
    return 0;
}

int flushFile(FileHandle file) {
    writeHeldOutput();  // the disk may take its time
    while (::fsync(fd(file)) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// The directory of the file itself, links followed: that is where its entry
// was made. Opened for reading, since a descriptor that grants no access
// (the walk's O_PATH ones) cannot be flushed.
int flushDirectoryOf(const std::string& path) {
    writeHeldOutput();
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return errno;
    const std::string directory = splitPath(real).directory;
    std::free(real);
    int opened;
    do opened = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (opened < 0 && errno == EINTR);
    if (opened < 0) return errno;
    const HeldDescriptor held(opened);
    while (::fsync(held.fd()) != 0) {
        if (errno == EINTR) continue;
        // A file system that cannot flush a directory (EINVAL, ENOTSUP)
        // keeps its entries as it can: nothing to report.
        return errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP ? 0 : errno;
    }
    return 0;
}

std::int64_t largestOffset() { return std::numeric_limits<off_t>::max(); }

}  // namespace marvane::host
