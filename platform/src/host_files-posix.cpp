#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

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
// Reads and writes then wait as usual.
int openFile(int at, const std::string& path, int flags, mode_t permissions, FileHandle& file) {
    int opened;
    do opened = ::openat(at, path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, permissions);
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

int openWithLinks(const std::string& path, int flags, bool create, Links links, FileHandle& file) {
    if (links == Links::trusted) return openTrusted(path, flags, create, file);
    if (!create) return openFile(AT_FDCWD, path, flags, 0, file);
    const int error = openFile(AT_FDCWD, path, flags | O_CREAT | O_EXCL, 0666, file);
    // A dangling symbolic link (or a file made meanwhile): O_EXCL refuses
    // it, a plain create makes the file it points to.
    if (error == EEXIST) return openFile(AT_FDCWD, path, flags | O_CREAT, 0666, file);
    return error;
}

}  // namespace

// The use plays no part: the locks (lockFile) keep others out.
int openExisting(const std::string& path, Access access, FileHandle& file, Links links, Use) {
    return openWithLinks(path, openFlags(access), false, links, file);
}

int createFile(const std::string& path, Access access, FileHandle& file, Links links, Use) {
    return openWithLinks(path, openFlags(access), true, links, file);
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
