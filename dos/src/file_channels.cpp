// The channel table, the close, and the text modes' lines. The open is in
// channel_open.cpp, blocks and the copy in channel_blocks.cpp, the deletion
// of files by name in wildcard_removal.cpp.
#include "dos/file_channels.h"

#include <optional>

#include "file_locks.h"
#include "open_channel.h"

namespace marvane {

using channels::codeFor;
using channels::fail;
using channels::failHost;
using channels::validNumber;

void channels::failOnLookup(const dosname::Resolved& resolved, FileChannel number) {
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

// ---------------------------------------------------------------- close

// Takes the channel out of the table and closes it; returns the host's error
// of a failing close (0 when it closed cleanly).
int FileChannels::release(FileChannel number) {
    std::unique_ptr<OpenChannel> ch = std::move(table_[static_cast<std::size_t>(number)]);
    return ch ? ch->file.release() : 0;
}

// A write-out that did not fit. A half-written output file (the roster)
// must not survive: it is cut back to nothing, which the next run reads as no
// roster at all. That happens when the channel is closed, after this failure
// has climbed to the report, so that a cut-back which fails as well is a
// failure of its own without taking the first one's place. Devices have no
// length to cut, and other channels are closed at once.
void FileChannels::failWriteOut(OpenChannel& ch, int hostError) {
    const FileChannel number = ch.number;
    if (ch.mode == FileMode::output && ch.regular) ch.text.cutBackAtClose = true;
    else release(number);
    failHost(hostError, HostOperation::write, number);
}

// The line buffer's transfers: a regular file's channel at its own
// position, a device's at the handle's.
std::function<std::size_t(char*, std::size_t)> FileChannels::lineSource(OpenChannel& ch) {
    return [&ch](char* data, std::size_t size) {
        std::size_t got = 0;
        const host::FileHandle handle = ch.file.get();
        // What one read gives: a short file is read once, not once more to
        // find it short.
        const int error = ch.regular ? host::readSomeAt(handle, ch.text.offset, data, size, got)
                                     : host::readNext(handle, data, size, got);
        if (error) failHost(error, HostOperation::read, ch.number);
        ch.text.offset += static_cast<std::int64_t>(got);
        return got;
    };
}

std::function<void(const char*, std::size_t)> FileChannels::lineSink(OpenChannel& ch) {
    return [this, &ch](const char* data, std::size_t size) {
        const host::FileHandle handle = ch.file.get();
        const int error =
            ch.regular ? host::writeAt(handle, ch.text.offset, data, size) : host::writeNext(handle, data, size);
        if (error) failWriteOut(ch, error);
        ch.text.offset += static_cast<std::int64_t>(size);
    };
}

void FileChannels::close(FileChannel number) {
    if (!validNumber(number) || !table_[static_cast<std::size_t>(number)]) return;
    OpenChannel& ch = *table_[static_cast<std::size_t>(number)];
    if (ch.text.cutBackAtClose) {
        ch.text.writer.discard();  // the bytes that did not fit are gone
        const int cutBackError = host::truncateFile(ch.file.get());
        release(number);
        if (cutBackError != 0) failHost(cutBackError, HostOperation::write, number);
        return;
    }
    if (ch.mode != FileMode::input && ch.mode != FileMode::binary) ch.text.writer.writeOut(lineSink(ch));
    // The roster reaches the disk before the run says it is saved, and a
    // file just made is found by its name after a power cut as well.
    if (ch.mode == FileMode::output && ch.regular) {
        if (const int error = host::flushFile(ch.file.get())) failWriteOut(ch, error);
        if (ch.created)
            if (const int error = host::flushDirectoryOf(ch.path)) failWriteOut(ch, error);
    }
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

bool FileChannels::atEnd(FileChannel number) {
    OpenChannel& ch = opened(number);
    switch (ch.mode) {
    case FileMode::input: return ch.text.reader.atEnd(lineSource(ch));
    case FileMode::binary: return ch.binary.atEnd;
    case FileMode::output:
    case FileMode::append: break;
    }
    fail(Failure::badFileMode, number);
}

std::string FileChannels::readLine(FileChannel number) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::input) fail(Failure::badFileMode, number);
    const LineReader::Read source = lineSource(ch);
    if (ch.text.reader.atEnd(source)) fail(Failure::inputPastEndOfFile, number);
    return ch.text.reader.readLine(source);
}

void FileChannels::writeLine(FileChannel number, std::string_view text) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::output && ch.mode != FileMode::append) fail(Failure::badFileMode, number);
    ch.text.writer.writeLine(text, lineSink(ch));
}

void FileChannels::writeLines(FileChannel number, const std::vector<std::string>& lines) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::output && ch.mode != FileMode::append) fail(Failure::badFileMode, number);
    ch.text.writer.writeLines(lines, lineSink(ch));
}

// ---------------------------------------------------------------- remove

bool FileChannels::removeWhileOpen(FileChannel number) {
    OpenChannel& ch = opened(number);
    host::FileStatus status;
    if (const int error = host::handleStatus(ch.file.get(), status)) failHost(error, HostOperation::remove, number);
    if (status.readOnly) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::accessDenied));
    bool removed = false;
    if (const int error = host::removeOpenFile(ch.path, ch.file.get(), removed))
        failHost(error, HostOperation::remove, number);
    return removed;
}

}  // namespace marvane
