#include "dos/file_channels.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "dos/failure.h"
#include "dos_name.h"
#include "failure_for_host.h"
#include "file_locks.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_names.h"
#include "platform/host_signals.h"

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
    return position >= 1 && size <= largest && static_cast<unsigned long long>(position - 1) <= largest - size;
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

struct FileChannels::OpenChannel {
    FileChannel number = 0;
    FileMode mode = FileMode::input;
    host::Access access = host::Access::read;        // what this channel may do
    host::FileHandle handle = host::noFile;          // the shared one for a regular file
    host::Access handleAccess = host::Access::read;  // what the handle was opened for
    FileLocks::SharedFile* shared = nullptr;         // a regular file's entry; null for a device
    std::uint64_t device = 0;
    std::uint64_t id = 0;

    // Input, output and append: the 512-byte line buffer, and on a regular
    // file the channel's own position in it (the handle is shared).
    std::array<char, lineBufferSize> line{};
    std::size_t linePos = 0;
    std::size_t lineLen = 0;
    std::int64_t offset = 0;
    bool ended = false;           // input: the end was seen; it stays seen
    bool regular = false;         // a regular file, not a device
    bool cutBackAtClose = false;  // output: a write-out failed
    bool holdsEnd = false;        // may write: the ending signals wait for its close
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
    bool regular = false;
    bool readOnly = false;                     // the DOS attribute
    host::Access access = host::Access::read;  // what the mode needs, the file allowing
    std::uint64_t device = 0;                  // the file's identity, when it exists
    std::uint64_t id = 0;
};

FileChannels::FileChannels() : locks_(std::make_unique<FileLocks>()) {}

FileChannels::~FileChannels() {
    try {
        closeAll();
    } catch (const RunFailure&) {
    }
}

FileChannels::OpenChannel& FileChannels::opened(FileChannel number) {
    if (!validNumber(number) || !table_[static_cast<std::size_t>(number)]) fail(Failure::badFileNameOrNumber, number);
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
FileChannels::OpenPlan FileChannels::checkOpen(FileChannel number, std::string_view name, FileMode mode,
                                               Creation creation, std::string_view spelling) const {
    if (!validNumber(number)) fail(Failure::badFileNameOrNumber, number);
    if (table_[static_cast<std::size_t>(number)]) fail(Failure::fileAlreadyOpen, number);

    const dosname::ParseResult parsed = dosname::parse(name);
    if (!parsed.name) fail(parsed.failure, number);
    const dosname::ParseResult written = spelling.empty() ? dosname::ParseResult{} : dosname::parse(spelling);
    const dosname::Resolved resolved = dosname::resolve(*parsed.name, {}, written.name ? &*written.name : nullptr);
    failOnLookup(resolved, number);

    OpenPlan plan{number, mode, resolved.path, false, false, false, modeAccess(mode)};
    host::FileStatus status;
    if (resolved.status) status = *resolved.status;  // seen by the lookup already
    else if (const int error = host::pathStatus(plan.path, status)) failHost(error, HostOperation::open, number);
    plan.exists = status.exists;
    plan.regular = status.regular;
    plan.readOnly = status.readOnly;
    plan.device = status.device;
    plan.id = status.id;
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

// The handle is opened for reading and writing wherever the host and the
// file's attributes allow, whatever this channel's mode: it may become the
// file's shared handle, and a later channel of the run that writes needs a
// writable one (an exclusive lock does too). Where that is refused, the
// mode's own access: binary mode falls back to write only, then read only,
// and the refusal that made it fall back is what its first write reports.
void FileChannels::openWithFallback(OpenChannel& ch, const OpenPlan& plan, host::FileStatus& opened) {
    host::FileHandle& handle = ch.handle;
    host::Access& handleAccess = ch.handleAccess;
    // A symbolic link that someone else planted in a directory others may
    // write is not followed by an open that may write or create: only the
    // sysop's own links and root's (host_files.h).
    const host::Links links = plan.mode == FileMode::input ? host::Links::followed : host::Links::trusted;
    // What others may do beside the run (Windows: the sharing mode, fixed
    // for the handle's life): what this first channel of the file does.
    const host::Use use = plan.access == host::Access::read ? host::Use::reading : host::Use::writing;
    if (!plan.exists) {
        handleAccess = host::Access::readWrite;
        if (const int error = host::createFile(plan.path, handleAccess, handle, links, use, &opened))
            failHost(error, HostOperation::create, plan.number);
        return;
    }
    using host::Access;
    std::vector<Access> tries;
    if (plan.regular && !plan.readOnly) tries.push_back(Access::readWrite);
    switch (plan.mode) {
    case FileMode::input: tries.push_back(Access::read); break;
    case FileMode::output: tries.push_back(Access::write); break;
    case FileMode::append: tries.push_back(Access::readWrite); break;
    case FileMode::binary:
        if (!plan.readOnly) tries.insert(tries.end(), {Access::readWrite, Access::write});
        tries.push_back(Access::read);
        break;
    }
    tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
    int error = 0;
    bool fellBack = false;
    for (const Access access : tries) {
        error = host::openExisting(plan.path, access, handle, links, use, &opened);
        if (error == 0) {
            handleAccess = access;
            break;
        }
        if (!refusedAccess(error)) break;
        if (plan.mode == FileMode::binary && !fellBack) {
            ch.writeRefusal = failureForHostError(error, HostOperation::open);
            ch.writeRefusalError = error;
            fellBack = true;
        }
    }
    if (error) {
        // Another program that holds the file (a lease, a sharing mode that
        // excludes ours) is the sharing violation it is, in every mode.
        if (isBusy(error)) fail(Failure::permissionDenied, plan.number, error);
        // Append: a file that grants write access only is refused as well.
        if (plan.mode == FileMode::append && refusedAccess(error) && !writeProtected(error))
            fail(Failure::pathFileAccessError, plan.number, error);
        // A FIFO put in the file's place since the check, without a reader.
        host::FileStatus now;
        if (host::errorKind(error) == host::ErrorKind::notReady && host::pathStatus(plan.path, now) == 0 && now.fifo)
            fail(Failure::pathFileAccessError, plan.number);
        failHost(error, HostOperation::open, plan.number);
    }
    // What this channel may do with it.
    if (handleAccess != Access::readWrite) ch.access = handleAccess;
}

// The channel holds a lock that matches its access from now until it is
// closed: shared for reading, exclusive for writing, taken without waiting,
// on the file's shared handle. Another program's conflicting lock is
// "Permission denied", except that binary mode then falls back to reading
// behind a shared lock and refuses its first write instead.
void FileChannels::holdLock(OpenChannel& ch) {
    const FileChannel number = ch.number;
    const bool exclusive = ch.access != host::Access::read;
    auto refuse = [&](const FileLocks::Outcome& outcome) {
        const host::ErrorKind kind = host::errorKind(outcome.error);
        // A lock given up and not got back: the run would go on with the
        // file unguarded.
        if (outcome.lockLost || kind == host::ErrorKind::busy || kind == host::ErrorKind::badHandle)
            fail(Failure::permissionDenied, number, codeFor(host::ErrorKind::busy));
        failHost(outcome.error, HostOperation::open, number);
    };
    FileLocks::Outcome outcome = locks_->strengthen(*ch.shared, exclusive);
    if (outcome.error == 0) return;
    if (!outcome.lockLost && isBusy(outcome.error) && exclusive && ch.mode == FileMode::binary) {
        const FileLocks::Outcome shared = locks_->strengthen(*ch.shared, false);
        if (shared.error == 0) {
            ch.access = host::Access::read;
            ch.writeRefusal = Failure::permissionDenied;
            ch.writeRefusalError = codeFor(host::ErrorKind::busy);
            return;
        }
        outcome = shared;
    }
    refuse(outcome);
}

// Lets go of the channel's handle: its share of the file's, or its own for a
// device; the host's error of a failing close.
int FileChannels::letGo(OpenChannel& ch) {
    int error = 0;
    if (ch.shared) error = locks_->leave(*ch.shared);
    else if (ch.handle != host::noFile) error = host::closeFile(ch.handle);
    ch.shared = nullptr;
    ch.handle = host::noFile;
    if (ch.holdsEnd) {
        ch.holdsEnd = false;
        // The last writing channel closed: an ending signal that came
        // meanwhile takes effect now, the file whole.
        if (--writers_ == 0) host::releaseEndingSignals();
    }
    return error;
}

void FileChannels::open(FileChannel number, std::string_view name, FileMode mode, Creation creation,
                        std::string_view spelling) {
    const OpenPlan plan = checkOpen(number, name, mode, creation, spelling);
    auto ch = std::make_unique<OpenChannel>();
    ch->number = number;
    ch->mode = mode;
    ch->access = plan.access;
    // A file the run holds already, where its own handle would refuse a
    // second one: the channel joins the held handle without an open.
    FileLocks::SharedFile* held =
        plan.exists && plan.regular && host::ownHandleRefusesReopen() ? locks_->find(plan.device, plan.id) : nullptr;
    host::FileStatus status;  // what the handle leads to, when the open saw it
    if (held) {
        ch->handle = held->handle;
        ch->handleAccess = held->access;
        ch->shared = held;
        locks_->join(*held);
    } else {
        openWithFallback(*ch, plan, status);
    }
    try {
        if (!status.exists)
            if (const int error = host::handleStatus(ch->handle, status))
                fail(failureForHostError(error, HostOperation::open), number, error);
        if (status.directory) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::isDirectory));
        if (status.fifo) fail(Failure::pathFileAccessError, number);
        ch->device = status.device;
        ch->regular = status.regular;
        ch->id = status.id;
        // A channel that may write holds off the run's end from here, before
        // anything is cut, to its close: a kill meanwhile leaves the file
        // whole, old or new.
        if (mode == FileMode::output || (mode == FileMode::binary && ch->access != host::Access::read)) {
            if (writers_ == 0)
                if (const int error = host::holdEndingSignals()) failHost(error, HostOperation::open, number);
            ++writers_;
            ch->holdsEnd = true;
        }
        // A device (/dev/null, a printer) is no record that another run or
        // a node could tear: many may use it at once, as before, each
        // channel on a handle of its own.
        if (status.regular) {
            // The run's one handle of the file: a second channel of it
            // shares the first one's, and what the channel may do is what
            // both handles allow.
            if (!ch->shared) {
                if (FileLocks::SharedFile* shared = locks_->find(status.device, status.id)) {
                    host::closeFile(ch->handle);
                    ch->handle = shared->handle;
                    ch->shared = shared;
                } else {
                    ch->shared = &locks_->add(status.device, status.id, ch->handle, ch->handleAccess);
                }
                locks_->join(*ch->shared);
            }
            if (ch->shared->access == host::Access::read && ch->access != host::Access::read) {
                ch->access = host::Access::read;
                ch->writeRefusal = Failure::pathFileAccessError;
                ch->writeRefusalError = codeFor(host::ErrorKind::accessDenied);
            }
            holdLock(*ch);
        }
        // Devices (a printer, /dev/null) have no length to cut.
        if (mode == FileMode::output && plan.exists && status.regular)
            if (const int error = host::truncateFile(ch->handle))
                fail(failureForHostError(error, HostOperation::write), number, error);
        if (mode == FileMode::append) {
            // A regular file's channel keeps its own position; a device's is
            // the handle's.
            host::FileStatus now;
            const int error = status.regular ? host::handleStatus(ch->handle, now) : host::seekToEnd(ch->handle);
            if (error) fail(failureForHostError(error, HostOperation::read), number, error);
            ch->offset = static_cast<std::int64_t>(now.size);
        }
    } catch (const RunFailure&) {
        letGo(*ch);
        throw;
    }
    ch->path = plan.path;
    table_[static_cast<std::size_t>(number)] = std::move(ch);
}

// ---------------------------------------------------------------- close

// Takes the channel out of the table and closes it; returns the host's error
// of a failing close (0 when it closed cleanly).
int FileChannels::release(FileChannel number) {
    std::unique_ptr<OpenChannel> ch = std::move(table_[static_cast<std::size_t>(number)]);
    return ch ? letGo(*ch) : 0;
}

// A write-out that did not fit. A half-written output file (the roster)
// must not survive: it is cut back to nothing, which the next run reads as no
// roster at all. That happens when the channel is closed, after this failure
// has climbed to the report, so that a cut-back which fails as well is a
// failure of its own without taking the first one's place. Devices have no
// length to cut, and other channels are closed at once.
void FileChannels::failWriteOut(OpenChannel& ch, int hostError) {
    const FileChannel number = ch.number;
    if (ch.mode == FileMode::output && ch.regular) ch.cutBackAtClose = true;
    else release(number);
    failHost(hostError, HostOperation::write, number);
}

void FileChannels::flushLine(OpenChannel& ch) {
    if (ch.lineLen == 0) return;
    const std::size_t size = ch.lineLen;
    ch.lineLen = 0;
    const int error = ch.regular ? host::writeAt(ch.handle, ch.offset, ch.line.data(), size)
                                 : host::writeNext(ch.handle, ch.line.data(), size);
    if (error) failWriteOut(ch, error);
    ch.offset += static_cast<std::int64_t>(size);
}

void FileChannels::close(FileChannel number) {
    if (!validNumber(number) || !table_[static_cast<std::size_t>(number)]) return;
    OpenChannel& ch = *table_[static_cast<std::size_t>(number)];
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
bool FileChannels::fillLine(OpenChannel& ch) {
    if (ch.linePos < ch.lineLen) return true;
    std::size_t got = 0;
    const int error = ch.regular ? host::readSomeAt(ch.handle, ch.offset, ch.line.data(), ch.line.size(), got)
                                 : host::readNext(ch.handle, ch.line.data(), ch.line.size(), got);
    if (error) failHost(error, HostOperation::read, ch.number);
    ch.offset += static_cast<std::int64_t>(got);
    ch.linePos = 0;
    ch.lineLen = got;
    return got > 0;
}

bool FileChannels::inputAtEnd(OpenChannel& ch) {
    if (!ch.ended && (!fillLine(ch) || ch.line[ch.linePos] == ctrlZ)) ch.ended = true;
    return ch.ended;
}

bool FileChannels::atEnd(FileChannel number) {
    OpenChannel& ch = opened(number);
    switch (ch.mode) {
    case FileMode::input: return inputAtEnd(ch);
    case FileMode::binary: return ch.atEnd;
    case FileMode::output:
    case FileMode::append: break;
    }
    fail(Failure::badFileMode, number);
}

std::string FileChannels::readLine(FileChannel number) {
    OpenChannel& ch = opened(number);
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
    OpenChannel& ch = opened(number);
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

std::string FileChannels::readBlock(FileChannel number, long long position, std::size_t count, std::size_t* bytesRead) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, count)) fail(Failure::badRecordNumber, number);
    if (ch.access == host::Access::write)
        fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::badHandle));
    std::string bytes(count, '\0');
    std::size_t got = 0;
    if (const int error = host::readAt(ch.handle, position - 1, bytes.data(), count, got))
        failHost(error, HostOperation::read, number);
    ch.atEnd = got < count;
    if (bytesRead) *bytesRead = got;
    return bytes;
}

void FileChannels::writeBlock(FileChannel number, long long position, std::string_view bytes) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, bytes.size())) fail(Failure::badRecordNumber, number);
    if (ch.access == host::Access::read) fail(ch.writeRefusal, number, ch.writeRefusalError);
    ch.atEnd = false;
    if (bytes.empty()) return;
    if (const int error = host::writeAt(ch.handle, position - 1, bytes.data(), bytes.size())) failWriteOut(ch, error);
}

void FileChannels::copyWindows(FileChannel fromNumber, FileChannel toNumber, std::size_t window) {
    OpenChannel& from = opened(fromNumber);
    OpenChannel& to = opened(toNumber);
    if (from.mode != FileMode::binary) fail(Failure::badFileMode, fromNumber);
    if (to.mode != FileMode::binary) fail(Failure::badFileMode, toNumber);
    if (window == 0) fail(Failure::illegalFunctionCall, fromNumber);
    if (from.access == host::Access::write)
        fail(Failure::pathFileAccessError, fromNumber, codeFor(host::ErrorKind::badHandle));

    // Every byte of a source of at least `window` bytes lies in some full
    // window, and a shorter source has none: the loop writes all or nothing,
    // and does so in the bytes' own order. So whole chunks go across, and the
    // windows' overlap costs nothing.
    // Static: from the heap, a chunk this large is mapped and unmapped again
    // at every copy. Its pages are touched only by a copy.
    static std::array<char, copyChunkSize> chunk;
    long long offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (const int error = host::readAt(from.handle, offset, chunk.data(), chunk.size(), got))
            failHost(error, HostOperation::read, fromNumber);
        if (offset == 0 && got < window) break;
        if (got > 0) {
            if (to.access == host::Access::read) fail(to.writeRefusal, toNumber, to.writeRefusalError);
            to.atEnd = false;
            if (const int error = host::writeAt(to.handle, offset, chunk.data(), got)) failWriteOut(to, error);
        }
        if (got < chunk.size()) break;
        offset += static_cast<long long>(got);
    }
    // The loop ends on the read that came up short.
    from.atEnd = true;
}

// ---------------------------------------------------------------- remove

bool FileChannels::removeWhileOpen(FileChannel number) {
    OpenChannel& ch = opened(number);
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
