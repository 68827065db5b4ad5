#include "dos/file_channels.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "dos/failure.h"
#include "dos_name.h"
#include "failure_for_host.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_names.h"

namespace marvane {

namespace {

constexpr std::string_view fileModule = "FILE";
constexpr std::size_t lineBufferSize = 512;
// The bulk copy's transfer size: a 1 MiB template is four reads and four
// writes, and memory stays flat whatever the template's size.
constexpr std::size_t copyChunkSize = 256 * 1024;
constexpr char ctrlZ = 26;

[[noreturn]] void fail(Failure failure, FileChannel channel = 0, int hostError = 0) {
    FatalStop(failure, FailureSite{fileModule, channel, hostError});
}

[[noreturn]] void failHost(int hostError, HostOperation operation, FileChannel channel = 0) {
    fail(failureForHostError(hostError, operation), channel, hostError);
}

bool validNumber(FileChannel number) { return number >= 1 && number <= FileChannels::highest; }

host::Access modeAccess(FileMode mode) {
    switch (mode) {
    case FileMode::input: return host::Access::read;
    case FileMode::output: return host::Access::write;
    case FileMode::append:
    case FileMode::binary: return host::Access::readWrite;
    }
    return host::Access::read;
}

// Positions count from 1; a block must also end within what the host can
// address.
bool validRange(long long position, std::size_t size) {
    const auto largest = static_cast<unsigned long long>(host::largestOffset());
    return position >= 1 && size <= largest &&
           static_cast<unsigned long long>(position - 1) <= largest - size;
}

// The host's own code for a refusal the program decides itself.
int codeFor(host::ErrorKind kind) { return host::errorCode(kind); }

// A directory part that does not exist, or a directory whose entries had
// to be listed (no spelling matched exactly) and could not be.
void failOnLookup(const dosname::Resolved& resolved, FileChannel number) {
    if (resolved.directoryMissing) fail(Failure::pathNotFound, number, codeFor(host::ErrorKind::pathMissing));
    if (const int error = resolved.listingError) {
        switch (host::errorKind(error)) {
        case host::ErrorKind::missing:
        case host::ErrorKind::pathMissing:
        case host::ErrorKind::notDirectory: fail(Failure::pathNotFound, number, error);
        default: failHost(error, HostOperation::open, number);
        }
    }
}

// A refusal of the access asked for, which a binary open meets by asking for
// less. A sharing mode that excludes writing (Windows) is one as well.
bool refusedAccess(int error) {
    using host::ErrorKind;
    switch (host::errorKind(error)) {
    case ErrorKind::accessDenied:
    case ErrorKind::writeProtected:
    case ErrorKind::programBusy:
    case ErrorKind::busy: return true;
    default: return false;
    }
}

bool writeProtected(int error) { return host::errorKind(error) == host::ErrorKind::writeProtected; }

// Another program's lock or sharing mode.
bool isBusy(int error) { return error != 0 && host::errorKind(error) == host::ErrorKind::busy; }

}  // namespace

struct FileChannels::Channel {
    FileChannel number = 0;
    FileMode mode = FileMode::input;
    host::Access access = host::Access::read;
    host::FileHandle handle = host::noFile;
    std::uint64_t device = 0;
    std::uint64_t id = 0;

    // Input, output and append: the 512-byte line buffer.
    std::array<char, lineBufferSize> line{};
    std::size_t linePos = 0;
    std::size_t lineLen = 0;
    bool ended = false;  // input: the end was seen; it stays seen
    bool regular = false;  // a regular file, not a device
    bool cutBackAtClose = false;  // output: a write-out failed
    bool locked = false;          // counted in the file's lock (FileLock)
    std::string path;             // the host path it was opened by

    // Binary: the at-end state, and why a channel ended up read-only: what
    // its first write reports.
    bool atEnd = false;
    Failure writeRefusal = Failure::pathFileAccessError;
    int writeRefusalError = codeFor(host::ErrorKind::accessDenied);
};

// What the checks found out before anything on the disk is touched.
struct FileChannels::OpenPlan {
    FileChannel number = 0;
    FileMode mode = FileMode::input;
    std::string path;
    bool exists = false;
    host::Access access = host::Access::read;  // asked for first
};

// This run's lock on one file, held for all of its open channels: one lock
// of each kind, the strongest any of them needs. On POSIX closing any
// descriptor of a file drops the process's record locks on it, so the
// descriptors of closed channels are kept open (parked) until the last
// channel of the file closes; and the flock lock stays on one descriptor,
// since two of one process would conflict.
struct FileChannels::FileLock {
    std::uint64_t device = 0;
    std::uint64_t id = 0;
    int channels = 0;
    bool exclusive = false;
    host::FileHandle holder = host::noFile;  // the handle the lock was taken on
    std::vector<host::FileHandle> parked;
};

FileChannels::FileChannels() = default;

FileChannels::~FileChannels() {
    try {
        closeAll();
    } catch (const RunFailure&) {
    }
}

FileChannels::Channel& FileChannels::channel(FileChannel number) {
    if (!validNumber(number) || !table_[static_cast<std::size_t>(number)])
        fail(Failure::badFileNameOrNumber, number);
    return *table_[static_cast<std::size_t>(number)];
}

bool FileChannels::openOnAnyChannel(std::uint64_t device, std::uint64_t id) const {
    for (const auto& ch : table_)
        if (ch && ch->device == device && ch->id == id) return true;
    return false;
}

// ---------------------------------------------------------------- open

// Every check comes before anything is created or cut, so that a refused
// open leaves the disk as it was.
FileChannels::OpenPlan FileChannels::checkOpen(FileChannel number, std::string_view name,
                                               FileMode mode, Creation creation,
                                               std::string_view spelling) const {
    if (!validNumber(number)) fail(Failure::badFileNameOrNumber, number);
    if (table_[static_cast<std::size_t>(number)]) fail(Failure::fileAlreadyOpen, number);

    const dosname::ParseResult parsed = dosname::parse(name);
    if (!parsed.name) fail(parsed.failure, number);
    const dosname::ParseResult written =
        spelling.empty() ? dosname::ParseResult{} : dosname::parse(spelling);
    const dosname::Resolved resolved =
        dosname::resolve(*parsed.name, {}, written.name ? &*written.name : nullptr);
    failOnLookup(resolved, number);

    OpenPlan plan{number, mode, resolved.path, false, modeAccess(mode)};
    host::FileStatus status;
    if (const int error = host::pathStatus(plan.path, status)) failHost(error, HostOperation::open, number);
    plan.exists = status.exists;
    if (!status.exists) {
        if (mode == FileMode::input || creation == Creation::refused)
            fail(Failure::fileNotFound, number, codeFor(host::ErrorKind::missing));
        return plan;
    }
    if (status.directory) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::isDirectory));
    // A FIFO is no file: its reads and writes would wait on another program.
    if (status.fifo) fail(Failure::pathFileAccessError, number);
    const bool writesFile = mode == FileMode::output || mode == FileMode::append;
    if (writesFile && openOnAnyChannel(status.device, status.id)) fail(Failure::fileAlreadyOpen, number);
    if (status.readOnly) {
        if (writesFile) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::accessDenied));
        if (mode == FileMode::binary) plan.access = host::Access::read;
    }
    return plan;
}

// Binary mode falls back to write only, then to read only; the refusal that
// made it fall back is what its first write reports.
void FileChannels::openWithFallback(Channel& ch, const OpenPlan& plan) {
    host::FileHandle handle = host::noFile;
    // A symbolic link that someone else planted in a directory others may
    // write is not followed by an open that may write or create: only the
    // sysop's own links (host_files.h).
    const host::Links links = plan.mode == FileMode::input ? host::Links::followed : host::Links::trusted;
    if (!plan.exists) {
        if (const int error = host::createFile(plan.path, ch.access, handle, links))
            failHost(error, HostOperation::create, plan.number);
    } else {
        int error = host::openExisting(plan.path, ch.access, handle, links);
        if (error && plan.mode == FileMode::binary && refusedAccess(error)) {
            ch.writeRefusal = failureForHostError(error, HostOperation::open);
            ch.writeRefusalError = error;
            ch.access = host::Access::write;
            error = host::openExisting(plan.path, host::Access::write, handle, links);
            if (error && refusedAccess(error)) {
                ch.access = host::Access::read;
                error = host::openExisting(plan.path, host::Access::read, handle, links);
            }
        }
        // Append: a file that grants write access only is refused as well.
        if (error && plan.mode == FileMode::append && refusedAccess(error) && !writeProtected(error))
            fail(Failure::pathFileAccessError, plan.number, error);
        // A FIFO put in the file's place since the check, without a reader.
        host::FileStatus now;
        if (error && host::errorKind(error) == host::ErrorKind::notReady &&
            host::pathStatus(plan.path, now) == 0 && now.fifo)
            fail(Failure::pathFileAccessError, plan.number);
        if (error) failHost(error, HostOperation::open, plan.number);
    }
    ch.handle = handle;
}

FileChannels::FileLock* FileChannels::lockOf(std::uint64_t device, std::uint64_t id) {
    for (FileLock& lock : locks_)
        if (lock.device == device && lock.id == id) return &lock;
    return nullptr;
}

// The channel holds a lock that matches its access from now until it is
// closed: shared for reading, exclusive for writing, taken without waiting.
// Another program's conflicting lock is "Permission denied", except that
// binary mode then falls back to reading behind a shared lock and refuses
// its first write instead.
void FileChannels::holdLock(Channel& ch, FileChannel number) {
    const bool exclusive = ch.access != host::Access::read;
    auto fallBackToReading = [&] {
        ch.access = host::Access::read;
        ch.writeRefusal = Failure::permissionDenied;
        ch.writeRefusalError = codeFor(host::ErrorKind::busy);
    };
    auto refuse = [&](int error) {
        const host::ErrorKind kind = host::errorKind(error);
        if (kind == host::ErrorKind::busy || kind == host::ErrorKind::badHandle)
            fail(Failure::permissionDenied, number, codeFor(host::ErrorKind::busy));
        failHost(error, HostOperation::open, number);
    };
    if (FileLock* lock = lockOf(ch.device, ch.id)) {
        if (exclusive && !lock->exclusive) {
            // Stronger than the run holds already: the lock moves to this
            // handle, which may write.
            host::unlockFile(lock->holder);
            if (const int error = host::lockFile(ch.handle, true)) {
                host::lockFile(lock->holder, false);
                if (!isBusy(error) || ch.mode != FileMode::binary) refuse(error);
                fallBackToReading();
            } else {
                lock->holder = ch.handle;
                lock->exclusive = true;
            }
        }
        ++lock->channels;
        return;
    }
    int error = host::lockFile(ch.handle, exclusive);
    if (isBusy(error) && exclusive && ch.mode == FileMode::binary) {
        error = host::lockFile(ch.handle, false);
        if (error == 0) fallBackToReading();
    }
    if (error) refuse(error);
    locks_.push_back(FileLock{ch.device, ch.id, 1, ch.access != host::Access::read, ch.handle, {}});
}

// Closes `handle` of the file `device`/`id`, or parks it while other
// channels of the file are open; returns the host's error of a failing
// close. `leaving` is a channel that held a place in the lock.
int FileChannels::closeHandle(std::uint64_t device, std::uint64_t id, host::FileHandle handle, bool leaving) {
    FileLock* lock = lockOf(device, id);
    if (!lock) return host::closeFile(handle);
    if (leaving) --lock->channels;
    if (lock->channels > 0) {
        lock->parked.push_back(handle);
        return 0;
    }
    int first = host::closeFile(handle);
    for (const host::FileHandle parked : lock->parked)
        if (const int error = host::closeFile(parked); first == 0) first = error;
    locks_.erase(locks_.begin() + (lock - locks_.data()));
    return first;
}

void FileChannels::open(FileChannel number, std::string_view name, FileMode mode, Creation creation,
                        std::string_view spelling) {
    const OpenPlan plan = checkOpen(number, name, mode, creation, spelling);
    auto ch = std::make_unique<Channel>();
    ch->number = number;
    ch->mode = mode;
    ch->access = plan.access;
    openWithFallback(*ch, plan);
    try {
        host::FileStatus status;
        if (const int error = host::handleStatus(ch->handle, status))
            fail(failureForHostError(error, HostOperation::open), number, error);
        if (status.directory) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::isDirectory));
        if (status.fifo) fail(Failure::pathFileAccessError, number);
        ch->device = status.device;
        ch->regular = status.regular;
        ch->id = status.id;
        // A device (/dev/null, a printer) is no record that another run or
        // a node could tear: many may use it at once, as before.
        if (status.regular) {
            holdLock(*ch, number);
            ch->locked = true;
        }
        // Devices (a printer, /dev/null) have no length to cut.
        if (mode == FileMode::output && plan.exists && status.regular)
            if (const int error = host::truncateFile(ch->handle))
                fail(failureForHostError(error, HostOperation::write), number, error);
        if (mode == FileMode::append)
            if (const int error = host::seekToEnd(ch->handle))
                fail(failureForHostError(error, HostOperation::read), number, error);
    } catch (const RunFailure&) {
        // Not closed outright while another channel holds the file locked.
        if (ch->handle != host::noFile) closeHandle(ch->device, ch->id, ch->handle, ch->locked);
        throw;
    }
    ch->path = plan.path;
    table_[static_cast<std::size_t>(number)] = std::move(ch);
}

// ---------------------------------------------------------------- close

// Takes the channel out of the table and closes it; returns the host's error
// of a failing close (0 when it closed cleanly).
int FileChannels::release(FileChannel number) {
    std::unique_ptr<Channel> ch = std::move(table_[static_cast<std::size_t>(number)]);
    if (!ch || ch->handle == host::noFile) return 0;
    return closeHandle(ch->device, ch->id, ch->handle, ch->locked);
}

// A write-out that did not fit. A half-written output file (the roster)
// must not survive: it is cut back to nothing, which the next run reads as no
// roster at all. That happens when the channel is closed, after this failure
// has climbed to the report, so that a cut-back which fails as well is a
// failure of its own without taking the first one's place. Devices have no
// length to cut, and other channels are closed at once.
void FileChannels::failWriteOut(Channel& ch, int hostError) {
    const FileChannel number = ch.number;
    if (ch.mode == FileMode::output && ch.regular)
        ch.cutBackAtClose = true;
    else
        release(number);
    failHost(hostError, HostOperation::write, number);
}

void FileChannels::flushLine(Channel& ch) {
    if (ch.lineLen == 0) return;
    const std::size_t size = ch.lineLen;
    ch.lineLen = 0;
    if (const int error = host::writeNext(ch.handle, ch.line.data(), size)) failWriteOut(ch, error);
}

void FileChannels::close(FileChannel number) {
    if (!validNumber(number) || !table_[static_cast<std::size_t>(number)]) return;
    Channel& ch = *table_[static_cast<std::size_t>(number)];
    if (ch.cutBackAtClose) {
        ch.lineLen = 0;  // the bytes that did not fit are gone
        const int cutBackError = host::truncateFile(ch.handle);
        release(number);
        if (cutBackError != 0) failHost(cutBackError, HostOperation::write, number);
        return;
    }
    if (ch.mode != FileMode::input && ch.mode != FileMode::binary) flushLine(ch);
    // Some file systems report a failed write-out only when the file closes.
    if (const int error = release(number)) failHost(error, HostOperation::write, number);
}

void FileChannels::closeAll() {
    std::optional<RunFailure> first;
    for (FileChannel number = 1; number <= highest; ++number) {
        try {
            close(number);
        } catch (const RunFailure& failure) {
            if (!first) first = failure;
        }
    }
    if (first) throw *first;
}

// ---------------------------------------------------------------- lines

// Input: makes the next byte available; false at the end of the file.
bool FileChannels::fillLine(Channel& ch) {
    if (ch.linePos < ch.lineLen) return true;
    std::size_t got = 0;
    if (const int error = host::readNext(ch.handle, ch.line.data(), ch.line.size(), got))
        failHost(error, HostOperation::read, ch.number);
    ch.linePos = 0;
    ch.lineLen = got;
    return got > 0;
}

bool FileChannels::inputAtEnd(Channel& ch) {
    if (!ch.ended && (!fillLine(ch) || ch.line[ch.linePos] == ctrlZ)) ch.ended = true;
    return ch.ended;
}

bool FileChannels::atEnd(FileChannel number) {
    Channel& ch = channel(number);
    switch (ch.mode) {
    case FileMode::input: return inputAtEnd(ch);
    case FileMode::binary: return ch.atEnd;
    case FileMode::output:
    case FileMode::append: break;
    }
    fail(Failure::badFileMode, number);
}

std::string FileChannels::readLine(FileChannel number) {
    Channel& ch = channel(number);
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

void FileChannels::writeLine(FileChannel number, std::string_view text) {
    Channel& ch = channel(number);
    if (ch.mode != FileMode::output && ch.mode != FileMode::append) fail(Failure::badFileMode, number);
    auto put = [this, &ch](std::string_view bytes) {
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

// ---------------------------------------------------------------- blocks

std::string FileChannels::readBlock(FileChannel number, long long position, std::size_t count,
                                    std::size_t* bytesRead) {
    Channel& ch = channel(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, count)) fail(Failure::badRecordNumber, number);
    if (ch.access == host::Access::write) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::badHandle));
    std::string bytes(count, '\0');
    std::size_t got = 0;
    if (const int error = host::readAt(ch.handle, position - 1, bytes.data(), count, got))
        failHost(error, HostOperation::read, number);
    ch.atEnd = got < count;
    if (bytesRead) *bytesRead = got;
    return bytes;
}

void FileChannels::writeBlock(FileChannel number, long long position, std::string_view bytes) {
    Channel& ch = channel(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, bytes.size())) fail(Failure::badRecordNumber, number);
    if (ch.access == host::Access::read) fail(ch.writeRefusal, number, ch.writeRefusalError);
    ch.atEnd = false;
    if (bytes.empty()) return;
    if (const int error = host::writeAt(ch.handle, position - 1, bytes.data(), bytes.size()))
        failWriteOut(ch, error);
}

void FileChannels::copyWindows(FileChannel fromNumber, FileChannel toNumber, std::size_t window) {
    Channel& from = channel(fromNumber);
    Channel& to = channel(toNumber);
    if (from.mode != FileMode::binary) fail(Failure::badFileMode, fromNumber);
    if (to.mode != FileMode::binary) fail(Failure::badFileMode, toNumber);
    if (window == 0) fail(Failure::illegalFunctionCall, fromNumber);
    if (from.access == host::Access::write) fail(Failure::pathFileAccessError, fromNumber, codeFor(host::ErrorKind::badHandle));

    // Every byte of a source of at least `window` bytes lies in some full
    // window, and a shorter source has none: the loop writes all or nothing,
    // and does so in the bytes' own order. So whole chunks go across, and the
    // windows' overlap costs nothing.
    std::vector<char> chunk(copyChunkSize);
    long long offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (const int error = host::readAt(from.handle, offset, chunk.data(), chunk.size(), got))
            failHost(error, HostOperation::read, fromNumber);
        if (offset == 0 && got < window) break;
        if (got > 0) {
            if (to.access == host::Access::read) fail(to.writeRefusal, toNumber, to.writeRefusalError);
            to.atEnd = false;
            if (const int error = host::writeAt(to.handle, offset, chunk.data(), got))
                failWriteOut(to, error);
        }
        if (got < chunk.size()) break;
        offset += static_cast<long long>(got);
    }
    // The loop ends on the read that came up short.
    from.atEnd = true;
}

// ---------------------------------------------------------------- remove

bool FileChannels::removeWhileOpen(FileChannel number) {
    Channel& ch = channel(number);
    host::FileStatus status;
    if (const int error = host::handleStatus(ch.handle, status)) failHost(error, HostOperation::remove, number);
    if (status.readOnly) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::accessDenied));
    bool removed = false;
    if (const int error = host::removeOpenFile(ch.path, ch.handle, removed))
        failHost(error, HostOperation::remove, number);
    return removed;
}

void FileChannels::remove(std::string_view name) {
    const dosname::ParseResult parsed = dosname::parse(name, dosname::Wildcards::allowed);
    if (!parsed.name) fail(parsed.failure);
    const dosname::Resolved resolved = dosname::resolve(*parsed.name);
    failOnLookup(resolved, 0);

    std::vector<std::string> paths;
    if (parsed.name->hasWildcard) {
        for (const std::string& entry : dosname::matchingFiles(resolved.directory, parsed.name->last))
            paths.push_back(host::joinPath(resolved.directory, entry));
    } else if (resolved.exists) {
        paths.push_back(resolved.path);
    }
    if (paths.empty()) fail(Failure::fileNotFound, 0, codeFor(host::ErrorKind::missing));

    // All of them are checked before the first goes, so that a refused
    // deletion deletes nothing.
    for (const std::string& path : paths) {
        host::FileStatus status;
        if (const int error = host::pathStatus(path, status)) failHost(error, HostOperation::remove);
        if (!status.exists) failHost(codeFor(host::ErrorKind::missing), HostOperation::remove);
        if (status.directory) fail(Failure::pathFileAccessError, 0, codeFor(host::ErrorKind::isDirectory));
        if (openOnAnyChannel(status.device, status.id)) fail(Failure::fileAlreadyOpen);
        if (status.readOnly) fail(Failure::pathFileAccessError, 0, codeFor(host::ErrorKind::accessDenied));
    }
    for (const std::string& path : paths)
        if (const int error = host::removeFile(path)) failHost(error, HostOperation::remove);
}

}  // namespace marvane
