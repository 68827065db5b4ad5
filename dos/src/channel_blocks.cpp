// Binary channels: blocks at a byte position, and the bulk copy.
#include <array>

#include "dos/file_channels.h"
#include "open_channel.h"

namespace marvane {

using channels::codeFor;
using channels::fail;
using channels::failHost;

namespace {

// The bulk copy's transfer size: a 1 MiB template is four reads and four
// writes, and memory stays flat whatever the template's size.
constexpr std::size_t copyChunkSize = 256 * 1024;

// Positions count from 1; a block must also end within what the host can
// address.
bool validRange(long long position, std::size_t size) {
    const auto largest = static_cast<unsigned long long>(host::largestOffset());
    return position >= 1 && size <= largest && static_cast<unsigned long long>(position - 1) <= largest - size;
}

}  // namespace

std::string FileChannels::readBlock(FileChannel number, long long position, std::size_t count, std::size_t* bytesRead) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, count)) fail(Failure::badRecordNumber, number);
    if (ch.access == host::Access::write)
        fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::badHandle));
    std::string bytes(count, '\0');
    std::size_t got = 0;
    if (const int error = host::readAt(ch.file.get(), position - 1, bytes.data(), count, got))
        failHost(error, HostOperation::read, number);
    ch.binary.atEnd = got < count;
    if (bytesRead) *bytesRead = got;
    return bytes;
}

void FileChannels::writeBlock(FileChannel number, long long position, std::string_view bytes) {
    OpenChannel& ch = opened(number);
    if (ch.mode != FileMode::binary) fail(Failure::badFileMode, number);
    if (!validRange(position, bytes.size())) fail(Failure::badRecordNumber, number);
    if (ch.access == host::Access::read) fail(ch.binary.writeRefusal, number, ch.binary.writeRefusalError);
    ch.binary.atEnd = false;
    if (bytes.empty()) return;
    if (const int error = host::writeAt(ch.file.get(), position - 1, bytes.data(), bytes.size()))
        failWriteOut(ch, error);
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
    bool handedOver = false;
    for (;;) {
        std::size_t got = 0;
        if (const int error = host::readAt(from.file.get(), offset, chunk.data(), chunk.size(), got))
            failHost(error, HostOperation::read, fromNumber);
        if (offset == 0 && got < window) break;
        if (got > 0) {
            if (to.access == host::Access::read) fail(to.binary.writeRefusal, toNumber, to.binary.writeRefusalError);
            to.binary.atEnd = false;
            if (const int error = host::writeAt(to.file.get(), offset, chunk.data(), got)) failWriteOut(to, error);
        }
        if (got < chunk.size()) break;
        offset += static_cast<long long>(got);
        // A source of a chunk and more: the rest goes across within the
        // host where it can, and else, or from where a refusal stopped it,
        // through the chunk (whose reads and writes tell which side refused).
        if (!handedOver) {
            handedOver = true;
            std::int64_t copied = 0;
            const int error = host::copyToEnd(from.file.get(), to.file.get(), offset, copied);
            offset += copied;
            if (error == 0) break;
        }
    }
    // The loop ends on the read that came up short.
    from.binary.atEnd = true;
}

}  // namespace marvane
