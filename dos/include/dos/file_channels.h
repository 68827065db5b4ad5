// Numbered file channels over the host's files.
//
// A channel is a small number that names one open file until it is closed or
// the run ends. Four modes decide what an open does:
//
//   input   read only; a missing file is "File not found".
//   output  write; creates the file, or cuts an existing one to zero length.
//           Lines are buffered (512 bytes) and written out when the buffer
//           fills and at close.
//   append  read and write; creates a missing file, keeps an existing one,
//           refuses a read-only one. The program never writes through it.
//   binary  read and write (falling back to write only, then read only);
//           creates a missing file empty, never shortens an existing one.
//           Blocks go straight to the file.
//
// Each open channel holds a lock on its file until it is closed: shared
// when it only reads, exclusive when it may write, of every kind a program
// on the host may use (POSIX: a record lock and a flock lock; Windows: the
// open's sharing mode, with a probe for another program's range lock).
// Another program's conflicting lock, a lease, or an open of another program
// that does not share the file is "Permission denied" (binary mode falls
// back to reading behind a shared lock and refuses its first write instead).
// All the channels of one file share the run's one open handle of it, and
// one lock, the strongest they need, so they never refuse each other; each
// keeps its own position.
//
// A channel that may write (output, and binary opened for writing) holds off
// the ending signals from its open to its close (host_signals.h), so that a
// kill leaves the roster or the record whole, old or new.
//
// Names follow the DOS rules and are looked up on the host (see
// host_names.h). Every failure throws RunFailure (failure.h), module "FILE",
// with the message the host's error maps to; no operation returns an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {

class FileLocks;
namespace host {
struct FileStatus;
}

// A channel number, 1 to 255.
using FileChannel = int;

enum class FileMode { input, output, append, binary };

// Whether a binary open may create a missing file. The hand-off refuses to
// invent an empty template for a user nobody prepared.
enum class Creation { allowed, refused };

class FileChannels {
public:
    static constexpr FileChannel highest = 255;

    FileChannels();
    // Closes what is still open without a word: a run closes its channels
    // itself (closeAll), so this only tidies up after tests and failures.
    ~FileChannels();
    FileChannels(const FileChannels&) = delete;
    FileChannels& operator=(const FileChannels&) = delete;

    // Opens `name` on `channel`. A channel already in use, or an output or
    // append open of a file that is open on any channel, is "File already
    // open". A refused open leaves the disk as it was. `spelling`, when not
    // empty, is the same name as the operator wrote it, before the DOS
    // upper-casing: each part it spells alike ignoring case is looked up in
    // the operator's spelling first, then as `name` has it, then in any
    // letter case (host_names.h). A file that the open made or locked is
    // then looked up by its name again: when the name no longer leads to it
    // (another run removed it meanwhile, and perhaps made another), it is
    // let go and opened again, so a channel never holds a file that has no
    // name. Another run's lock is still refused at once.
    void open(FileChannel channel, std::string_view name, FileMode mode, Creation creation = Creation::allowed,
              std::string_view spelling = {});

    // Writes out buffered lines and closes. An output channel's file is
    // flushed to the disk first (its directory too, when the open made it),
    // and a failing flush is a failed write-out. A channel that is not open
    // is left alone. A write-out that does not fit is "Disk full", the
    // channel closed all the same (and an output file cut back to nothing).
    void close(FileChannel channel);

    // Closes every open channel, all of them even when one fails; then
    // throws the first failure, if any.
    void closeAll();

    // Input: no byte left, or the next byte is Ctrl-Z (26); once true it
    // stays true. Binary: the at-end state of the last block read. Output or
    // append: "Bad file mode".
    bool atEnd(FileChannel channel);

    // One line from an input channel: ends at CR (an LF right after it
    // belongs to the line end), at the end of the file or at a Ctrl-Z. An LF
    // not right after such a CR stays in the text, and so does a CR right
    // after a kept LF. Zero bytes are left out. No length limit. At end:
    // "Input past end of file".
    std::string readLine(FileChannel channel);

    // Writes `text` and CR LF to an output channel.
    void writeLine(FileChannel channel, std::string_view text);

    // Writes each of `lines` as writeLine does, all of them (and what the
    // channel still buffers) in one host write: a file written so is never
    // left with only some of them by a kill between two writes.
    void writeLines(FileChannel channel, const std::vector<std::string>& lines);

    // Up to `count` bytes from byte `position` (the first byte is 1) of a
    // binary channel. A short read is filled up with zero bytes to `count`
    // and sets the at-end state; a full read clears it. `bytesRead` (when
    // given) receives how many bytes really came from the file. Position
    // below 1: "Bad record number".
    std::string readBlock(FileChannel channel, long long position, std::size_t count, std::size_t* bytesRead = nullptr);

    // Writes `bytes` at byte `position` of a binary channel, extending the
    // file as needed; clears the at-end state.
    void writeBlock(FileChannel channel, long long position, std::string_view bytes);

    // Copies binary channel `from` over binary channel `to` with the result
    // of the overlapping-window loop: for p = 1, 2, 3, ... read `window`
    // bytes of `from` at p, stop at the first read that comes up short,
    // write each full window to `to` at p. A source shorter than `window`
    // copies nothing; `to` is never shortened; `from` is left at its end.
    // The same bytes, at-end states and failures as that loop, in 256 KiB
    // transfers instead of a pair of calls per byte position.
    void copyWindows(FileChannel from, FileChannel to, std::size_t window);

    // Deletes the file open on `channel` while the channel, and the lock it
    // holds, are still open: so no other program that honours the lock can
    // have written to it since the caller looked. The name it was opened by
    // must still lead to that very file; false when it leads elsewhere now
    // and nothing was deleted. A read-only file is "Path/File access error",
    // a refused deletion as for remove. The channel stays open.
    [[nodiscard]] bool removeWhileOpen(FileChannel channel);

    // Deletes the file, or every matching normal file when the last name
    // part holds a wildcard (the program's interface has it; the run itself
    // names one file). A file open on any channel: "File already
    // open"; no match: "File not found"; a refused deletion: "Path/File
    // access error". All are checked before the first goes.
    void remove(std::string_view name);

private:
    // One open channel, and what an open found out before it touched the
    // disk (open_channel.h, channel_open.cpp).
    struct OpenChannel;
    struct OpenPlan;
    OpenPlan checkOpen(FileChannel number, std::string_view name, FileMode mode, Creation creation,
                       std::string_view spelling) const;
    bool openOnce(FileChannel number, std::string_view name, FileMode mode, Creation creation,
                  std::string_view spelling);
    bool openWithFallback(OpenChannel& ch, const OpenPlan& plan, host::FileStatus& opened);
    void holdLock(OpenChannel& ch);
    OpenChannel& opened(FileChannel number);
    bool openOnAnyChannel(std::uint64_t device, std::uint64_t id) const;
    // The line buffer's transfers for a text channel (line_buffer.h).
    std::function<std::size_t(char*, std::size_t)> lineSource(OpenChannel& ch);
    std::function<void(const char*, std::size_t)> lineSink(OpenChannel& ch);
    [[noreturn]] void failWriteOut(OpenChannel& ch, int hostError);
    int release(FileChannel number);

    std::array<std::unique_ptr<OpenChannel>, highest + 1> table_;
    std::unique_ptr<FileLocks> locks_;  // the run's one handle per file, and its lock
    int writers_ = 0;                   // open channels that hold off the run's end
};

}  // namespace marvane
