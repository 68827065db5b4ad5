#include "platform/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos_name.h"
#include "platform/fatal_stop.h"
#include "platform/host_error.h"

namespace marvane::file {

namespace {

constexpr std::string_view fileModule = "FILE";
constexpr FileChannel highestChannel = 255;
constexpr std::size_t lineBufferSize = 512;
// A binary channel keeps one window of the file in memory: large enough that
// the hand-off's four-byte windows cost one system call per 64 KiB, small
// enough that memory stays flat whatever the file's size.
constexpr std::size_t windowSize = 64 * 1024;
constexpr char ctrlZ = 26;

// Copies without a library call for the small blocks the hand-off moves (four
// bytes per call, a million calls per MiB): two overlapping fixed-size
// copies, which the compiler turns into plain moves.
inline void copyBytes(char* to, const char* from, std::size_t size) {
    if (size >= 8 && size <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, size);
    }
}

enum class Access { read, write, readWrite };

struct Channel {
    FileChannel number = 0;
    FileMode mode = FileMode::input;
    Access access = Access::read;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    // Input, output and append: the 512-byte line buffer.
    std::array<char, lineBufferSize> line{};
    std::size_t linePos = 0;
    std::size_t lineLen = 0;
    bool ended = false;  // input: the end was seen; it stays seen
    bool cutBackAtClose = false;  // output: a write-out failed (failWriteOut)

    // Binary: one window of the file, [windowStart, windowStart + known)
    // holding the file's bytes as they are (or will be, once the dirty range
    // is written out). `endsInside`: the file ends at windowStart + known.
    std::unique_ptr<char[]> window;
    long long windowStart = 0;
    std::size_t known = 0;
    bool windowValid = false;
    bool endsInside = false;
    std::size_t dirtyLow = 0;
    std::size_t dirtyHigh = 0;  // dirty when dirtyLow < dirtyHigh
    bool atEnd = false;
    // Why a binary channel ended up read-only: what its first write reports.
    Failure writeRefusal = Failure::pathFileAccessError;
    int writeRefusalError = EACCES;
};

std::array<std::unique_ptr<Channel>, highestChannel + 1> channels;

[[noreturn]] void fail(Failure failure, FileChannel channel = 0, int hostError = 0) {
    FatalStop(failure, Place{fileModule, channel, hostError});
}

[[noreturn]] void failHost(int hostError, HostOperation operation, FileChannel channel = 0) {
    fail(failureForHostError(hostError, operation), channel, hostError);
}

bool validNumber(FileChannel number) { return number >= 1 && number <= highestChannel; }

Channel& openChannel(FileChannel number) {
    if (!validNumber(number) || !channels[static_cast<std::size_t>(number)])
        fail(Failure::badFileNameOrNumber, number);
    return *channels[static_cast<std::size_t>(number)];
}

bool openOnAnyChannel(const struct stat& st) {
    for (const auto& channel : channels)
        if (channel && channel->device == st.st_dev && channel->inode == st.st_ino) return true;
    return false;
}

// The read-only attribute as DOS emulators on POSIX read it; root included.
bool readOnlyAttribute(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Whether another process holds a lock that the access asked for conflicts
// with: any lock for write access, a write (exclusive) lock for read access.
// Both lock families are probed; a probe that happens to succeed is released.
bool lockConflict(int fd, bool forWriting) {
    struct flock probe {};
    probe.l_type = forWriting ? F_WRLCK : F_RDLCK;
    probe.l_whence = SEEK_SET;
    if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
    if (::flock(fd, (forWriting ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    return errno == EWOULDBLOCK;
}

int openFd(const std::string& path, int flags, mode_t permissions = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, permissions);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of `data` at `offset` (or at the descriptor's position when the
// file cannot seek). Returns 0 or the errno of the failure; a write that
// stores nothing counts as a full disk.
int writeAll(int fd, const char* data, std::size_t size, long long offset, bool positioned) {
    while (size > 0) {
        const ssize_t done = positioned ? ::pwrite(fd, data, size, static_cast<off_t>(offset))
                                        : ::write(fd, data, size);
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

// Reads up to `size` bytes at `offset`; stops early only at the end of the
// file. Returns the count, or fails the run.
std::size_t readAll(Channel& ch, char* data, std::size_t size, long long offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t done = ::pread(ch.fd, data + got, size - got, static_cast<off_t>(offset) +
                                                                      static_cast<off_t>(got));
        if (done < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            failHost(error, HostOperation::read, ch.number);
        }
        if (done == 0) break;
        got += static_cast<std::size_t>(done);
    }
    return got;
}

// Takes the channel out of the table and closes its descriptor; returns the
// errno of a failing close (0 when it closed cleanly).
int release(FileChannel number) {
    std::unique_ptr<Channel> ch = std::move(channels[static_cast<std::size_t>(number)]);
    if (!ch || ch->fd < 0) return 0;
    return ::close(ch->fd) == 0 || errno == EINTR ? 0 : errno;
}

// A write-out that did not fit: the channel is closed, and the run stopped.
[[noreturn]] void failWriteOut(Channel& ch, int hostError) {
    const FileChannel number = ch.number;
    // A half-written output file (the roster) must not survive: it is cut
    // back to nothing, which the next run reads as no roster at all. The
    // stop does that when it closes the channel, once this failure is
    // reported, so that a cut-back which fails as well is a failure of its
    // own without taking the report's place. Devices have no length to cut.
    struct stat st {};
    if (ch.mode == FileMode::output && ::fstat(ch.fd, &st) == 0 && S_ISREG(st.st_mode))
        ch.cutBackAtClose = true;
    else
        release(number);
    failHost(hostError, HostOperation::write, number);
}

void flushLine(Channel& ch) {
    if (ch.lineLen == 0) return;
    const std::size_t size = ch.lineLen;
    ch.lineLen = 0;
    if (const int error = writeAll(ch.fd, ch.line.data(), size, 0, false)) failWriteOut(ch, error);
}

void flushWindow(Channel& ch) {
    if (ch.dirtyLow >= ch.dirtyHigh) return;
    const std::size_t low = ch.dirtyLow;
    const std::size_t high = ch.dirtyHigh;
    ch.dirtyLow = ch.dirtyHigh = 0;
    if (const int error = writeAll(ch.fd, ch.window.get() + low, high - low,
                                   ch.windowStart + static_cast<long long>(low), true))
        failWriteOut(ch, error);
}

char* windowBuffer(Channel& ch) {
    if (!ch.window) ch.window = std::make_unique<char[]>(windowSize);
    return ch.window.get();
}

// Puts the window at `offset`, filled from the file.
void loadWindow(Channel& ch, long long offset) {
    flushWindow(ch);
    ch.windowValid = false;
    const std::size_t got = readAll(ch, windowBuffer(ch), windowSize, offset);
    ch.windowStart = offset;
    ch.known = got;
    ch.endsInside = got < windowSize;
    ch.windowValid = true;
}

std::size_t readAt(Channel& ch, long long offset, char* out, std::size_t size) {
    if (size > windowSize) {
        flushWindow(ch);
        return readAll(ch, out, size, offset);
    }
    const bool startsInside = ch.windowValid && offset >= ch.windowStart;
    const long long known = ch.windowStart + static_cast<long long>(ch.known);
    const long long end = offset + static_cast<long long>(size);
    if (!(startsInside && (end <= known || (ch.endsInside &&
                                            end <= ch.windowStart + static_cast<long long>(windowSize)))))
        loadWindow(ch, offset);
    const long long from = offset - ch.windowStart;
    const long long available = static_cast<long long>(ch.known) - from;
    const std::size_t got = available <= 0 ? 0 : std::min(size, static_cast<std::size_t>(available));
    copyBytes(out, ch.window.get() + from, got);
    return got;
}

void writeAt(Channel& ch, long long offset, std::string_view bytes) {
    const std::size_t size = bytes.size();
    const long long end = offset + static_cast<long long>(size);
    if (size > windowSize) {
        flushWindow(ch);
        if (ch.windowValid && offset < ch.windowStart + static_cast<long long>(windowSize) &&
            end > ch.windowStart)
            ch.windowValid = false;
        if (const int error = writeAll(ch.fd, bytes.data(), size, offset, true))
            failWriteOut(ch, error);
        return;
    }
    const long long known = ch.windowStart + static_cast<long long>(ch.known);
    const bool fits = ch.windowValid && offset >= ch.windowStart &&
                      end <= ch.windowStart + static_cast<long long>(windowSize) &&
                      (offset <= known || ch.endsInside);
    if (!fits) {
        flushWindow(ch);
        windowBuffer(ch);
        ch.windowStart = offset;
        ch.known = 0;
        ch.endsInside = false;
        ch.windowValid = true;
    }
    char* window = ch.window.get();
    const std::size_t from = static_cast<std::size_t>(offset - ch.windowStart);
    // Beyond the file's end the host reads a gap back as zero bytes.
    if (from > ch.known) std::memset(window + ch.known, 0, from - ch.known);
    copyBytes(window + from, bytes.data(), size);
    ch.known = std::max(ch.known, from + size);
    if (ch.dirtyLow < ch.dirtyHigh) {
        ch.dirtyLow = std::min(ch.dirtyLow, from);
        ch.dirtyHigh = std::max(ch.dirtyHigh, from + size);
    } else {
        ch.dirtyLow = from;
        ch.dirtyHigh = from + size;
    }
}

// Input: makes the next byte available; false at the end of the file.
bool fillLine(Channel& ch) {
    if (ch.linePos < ch.lineLen) return true;
    ssize_t got;
    do got = ::read(ch.fd, ch.line.data(), ch.line.size());
    while (got < 0 && errno == EINTR);
    if (got < 0) {
        const int error = errno;
        failHost(error, HostOperation::read, ch.number);
    }
    ch.linePos = 0;
    ch.lineLen = static_cast<std::size_t>(got);
    return got > 0;
}

bool inputAtEnd(Channel& ch) {
    if (!ch.ended && (!fillLine(ch) || ch.line[ch.linePos] == ctrlZ)) ch.ended = true;
    return ch.ended;
}

int accessFlags(Access access) {
    switch (access) {
    case Access::read: return O_RDONLY;
    case Access::write: return O_WRONLY;
    case Access::readWrite: return O_RDWR;
    }
    return O_RDONLY;
}

Access modeAccess(FileMode mode) {
    switch (mode) {
    case FileMode::input: return Access::read;
    case FileMode::output: return Access::write;
    case FileMode::append:
    case FileMode::binary: return Access::readWrite;
    }
    return Access::read;
}

// Positions count from 1; a block must also end within what the host can
// address.
bool validRange(long long position, std::size_t size) {
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<off_t>::max());
    return position >= 1 && size <= largest &&
           static_cast<unsigned long long>(position - 1) <= largest - size;
}

bool refusedAccess(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

}  // namespace

void open(FileChannel number, std::string_view name, FileMode mode, Creation creation) {
    if (!validNumber(number)) fail(Failure::badFileNameOrNumber, number);
    if (channels[static_cast<std::size_t>(number)]) fail(Failure::fileAlreadyOpen, number);

    const dosname::ParseResult parsed = dosname::parse(name);
    if (!parsed.name) fail(parsed.failure, number);
    const dosname::Resolved resolved = dosname::resolve(*parsed.name);
    if (resolved.directoryMissing) fail(Failure::pathNotFound, number, ENOENT);
    const std::string& path = resolved.path;

    auto ch = std::make_unique<Channel>();
    ch->number = number;
    ch->mode = mode;
    ch->access = modeAccess(mode);

    // Every check comes before anything is created or cut, so that a refused
    // open leaves the disk as it was.
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) failHost(errno, HostOperation::open, number);
    if (exists) {
        if (S_ISDIR(st.st_mode)) fail(Failure::pathFileAccessError, number, EISDIR);
        const bool writesFile = mode == FileMode::output || mode == FileMode::append;
        if (writesFile && openOnAnyChannel(st)) fail(Failure::fileAlreadyOpen, number);
        if (readOnlyAttribute(st)) {
            if (writesFile) fail(Failure::pathFileAccessError, number, EACCES);
            if (mode == FileMode::binary) ch->access = Access::read;
        }
    }

    int fd = -1;
    if (!exists) {
        if (mode == FileMode::input || creation == Creation::refused)
            fail(Failure::fileNotFound, number, ENOENT);
        fd = openFd(path, accessFlags(ch->access) | O_CREAT | O_EXCL, 0666);
        // A dangling symbolic link (or a file made meanwhile): O_EXCL refuses
        // it, a plain create makes the file it points to.
        if (fd < 0 && errno == EEXIST) fd = openFd(path, accessFlags(ch->access) | O_CREAT, 0666);
        if (fd < 0) failHost(errno, HostOperation::create, number);
    } else {
        fd = openFd(path, accessFlags(ch->access));
        if (fd < 0 && mode == FileMode::binary && refusedAccess(errno)) {
            ch->writeRefusal = failureForHostError(errno, HostOperation::open);
            ch->writeRefusalError = errno;
            ch->access = Access::write;
            fd = openFd(path, O_WRONLY);
            if (fd < 0 && refusedAccess(errno)) {
                ch->access = Access::read;
                fd = openFd(path, O_RDONLY);
            }
        }
        // Append: a file that grants write access only is refused as well.
        if (fd < 0 && mode == FileMode::append && refusedAccess(errno) && errno != EROFS)
            fail(Failure::pathFileAccessError, number, errno);
        if (fd < 0) failHost(errno, HostOperation::open, number);
    }
    ch->fd = fd;

    auto refuse = [&](Failure failure, int error) {
        ::close(fd);
        fail(failure, number, error);
    };
    if (::fstat(fd, &st) != 0) refuse(failureForHostError(errno, HostOperation::open), errno);
    if (S_ISDIR(st.st_mode)) refuse(Failure::pathFileAccessError, EISDIR);
    ch->device = st.st_dev;
    ch->inode = st.st_ino;

    if (ch->access != Access::read && lockConflict(fd, true)) {
        if (mode != FileMode::binary) refuse(Failure::permissionDenied, EAGAIN);
        // Binary falls back to reading; its first write is refused.
        ::close(fd);
        fd = ch->fd = openFd(path, O_RDONLY);
        if (fd < 0) failHost(errno, HostOperation::open, number);
        ch->access = Access::read;
        ch->writeRefusal = Failure::permissionDenied;
        ch->writeRefusalError = EAGAIN;
    }
    if (ch->access != Access::write && lockConflict(fd, false))
        refuse(Failure::permissionDenied, EAGAIN);

    // Devices (a printer, /dev/null) have no length to cut.
    if (mode == FileMode::output && exists && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
        refuse(failureForHostError(errno, HostOperation::write), errno);
    if (mode == FileMode::append && ::lseek(fd, 0, SEEK_END) < 0 && errno != ESPIPE)
        refuse(failureForHostError(errno, HostOperation::read), errno);

    channels[static_cast<std::size_t>(number)] = std::move(ch);
}

void close(FileChannel number) {
    if (!validNumber(number) || !channels[static_cast<std::size_t>(number)]) return;
    Channel& ch = *channels[static_cast<std::size_t>(number)];
    if (ch.mode == FileMode::binary)
        flushWindow(ch);
    else if (ch.mode != FileMode::input)
        flushLine(ch);
    const int cutBackError = ch.cutBackAtClose && ::ftruncate(ch.fd, 0) != 0 ? errno : 0;
    // Some file systems report a failed write-out only when the file closes.
    const int error = release(number);
    if (cutBackError != 0) failHost(cutBackError, HostOperation::write, number);
    if (error != 0) failHost(error, HostOperation::write, number);
}

void closeAll() {
    for (FileChannel number = 1; number <= highestChannel; ++number) close(number);
}

bool atEnd(FileChannel number) {
    Channel& ch = openChannel(number);
    switch (ch.mode) {
    case FileMode::input: return inputAtEnd(ch);
    case FileMode::binary: return ch.atEnd;
    case FileMode::output:
    case FileMode::append: break;
    }
    fail(Failure::badFileMode, number);
}

std::string readLine(FileChannel number) {
    Channel& ch = openChannel(number);
    if (ch.mode != FileMode::input) fail(Failure::badFileMode, number);
    if (inputAtEnd(ch)) fail(Failure::inputPastEndOfFile, number);
    std::string text;
    bool afterKeptLineFeed = false;
    while (fillLine(ch)) {
        const char c = ch.line[ch.linePos];
        if (c == ctrlZ) break;
        ++ch.linePos;
        if (c == '\r' && !afterKeptLineFeed) {
            if (fillLine(ch) && ch.line[ch.linePos] == '\n') ++ch.linePos;
            return text;
        }
        afterKeptLineFeed = c == '\n';
        if (c != '\0') text += c;
    }
    ch.ended = true;
    return text;
}

void writeLine(FileChannel number, std::string_view text) {
    Channel& ch = openChannel(number);
    if (ch.mode != FileMode::output && ch.mode != FileMode::append)
        fail(Failure::badFileMode, number);
    auto put = [&ch](std::string_view bytes) {
        while (!bytes.empty()) {
            const std::size_t room = ch.line.size() - ch.lineLen;
            const std::size_t take = std::min(room, bytes.size());
            std::memcpy(ch.line.data() + ch.lineLen, bytes.data(), take);
            ch.lineLen += take;
            bytes.remove_prefix(take);
            if (ch.lineLen == ch.line.size()) flushLine(ch);
        }
    };
    put(text);
    put("\r\n");
}

std::string readBlock(FileChannel number, long long position, std::size_t count,
                      std::size_t* bytesRead) {
    Channel& ch = openChannel(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, count)) fail(Failure::badRecordNumber, number);
    if (ch.access == Access::write) fail(Failure::pathFileAccessError, number, EBADF);
    // A short block starts as fifteen zero bytes cut to length: no library
    // call for the small blocks of the hand-off.
    static constexpr char zeros[15] = {};
    std::string bytes = count <= sizeof zeros ? std::string(zeros, sizeof zeros) : std::string(count, '\0');
    bytes.resize(count);
    const std::size_t got = readAt(ch, position - 1, bytes.data(), count);
    ch.atEnd = got < count;
    if (bytesRead) *bytesRead = got;
    return bytes;
}

void writeBlock(FileChannel number, long long position, std::string_view bytes) {
    Channel& ch = openChannel(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, bytes.size())) fail(Failure::badRecordNumber, number);
    if (ch.access == Access::read) fail(ch.writeRefusal, number, ch.writeRefusalError);
    ch.atEnd = false;
    if (!bytes.empty()) writeAt(ch, position - 1, bytes);
}

void copyWindows(FileChannel fromNumber, FileChannel toNumber, std::size_t window) {
    Channel& from = openChannel(fromNumber);
    Channel& to = openChannel(toNumber);
    if (from.mode != FileMode::binary) fail(Failure::badFileMode, fromNumber);
    if (to.mode != FileMode::binary) fail(Failure::badFileMode, toNumber);
    if (window == 0) fail(Failure::illegalFunctionCall, fromNumber);
    if (from.access == Access::write) fail(Failure::pathFileAccessError, fromNumber, EBADF);

    // Every byte of a source of at least `window` bytes lies in some full
    // window, and a shorter source has none: the loop writes all or nothing,
    // and does so in the bytes' own order. So whole chunks go across, and the
    // windows' overlap costs nothing.
    constexpr std::size_t chunkSize = 4 * windowSize;
    std::vector<char> chunk(chunkSize);
    long long offset = 0;
    for (;;) {
        const std::size_t got = readAt(from, offset, chunk.data(), chunkSize);
        if (offset == 0 && got < window) break;
        if (got > 0) {
            if (to.access == Access::read) fail(to.writeRefusal, toNumber, to.writeRefusalError);
            to.atEnd = false;
            writeAt(to, offset, std::string_view(chunk.data(), got));
        }
        if (got < chunkSize) break;
        offset += static_cast<long long>(got);
    }
    // The loop ends on the read that came up short.
    from.atEnd = true;
}

void remove(std::string_view name) {
    const dosname::ParseResult parsed = dosname::parse(name, dosname::Wildcards::allowed);
    if (!parsed.name) fail(parsed.failure);
    const dosname::Resolved resolved = dosname::resolve(*parsed.name);
    if (resolved.directoryMissing) fail(Failure::pathNotFound, 0, ENOENT);

    std::vector<std::string> paths;
    if (parsed.name->hasWildcard) {
        for (const std::string& entry : dosname::matchingFiles(resolved.directory, parsed.name->last))
            paths.push_back(resolved.directory == "/" ? "/" + entry : resolved.directory + "/" + entry);
    } else if (resolved.exists) {
        paths.push_back(resolved.path);
    }
    if (paths.empty()) fail(Failure::fileNotFound, 0, ENOENT);

    // All of them are checked before the first goes, so that a refused
    // deletion deletes nothing.
    for (const std::string& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) failHost(errno, HostOperation::remove);
        if (S_ISDIR(st.st_mode)) fail(Failure::pathFileAccessError, 0, EISDIR);
        if (openOnAnyChannel(st)) fail(Failure::fileAlreadyOpen);
        if (readOnlyAttribute(st)) fail(Failure::pathFileAccessError, 0, EACCES);
    }
    for (const std::string& path : paths)
        if (::unlink(path.c_str()) != 0) failHost(errno, HostOperation::remove);
}

}  // namespace marvane::file
