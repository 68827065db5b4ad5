// Numbered file channels over the host's files.
//
// A channel is a small number that names one open file until it is closed or
// the run ends. Four modes decide what an open does:
//
//   input   read only; a missing file is "File not found".
//   output  write; creates the file, or cuts an existing one to zero length.
//   append  read and write; creates a missing file, keeps an existing one,
//           refuses a read-only one. The program never writes through it.
//   binary  read and write (falling back to write only, then read only);
//           creates a missing file empty, never shortens an existing one.
//           Block reads and writes are buffered, so that many small
//           overlapping windows cost few system calls.
//
// Names follow the DOS rules (see dos_name.h) and are looked up on the host
// without regard to letter case. Every failure ends the run through
// FatalStop (fatal_stop.h) with the message the host's error maps to; no
// operation here returns an error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvane {

// A channel number; the program uses 1, 2, 5 and 6.
using FileChannel = int;

enum class FileMode { input, output, append, binary };

// Whether a binary open may create a missing file. The hand-off refuses to
// invent an empty template for a user nobody prepared.
enum class Creation { allowed, refused };

namespace file {

// Opens `name` on `channel`. A channel already in use, or an output or append
// open of a file that is open on any channel, is "File already open".
void open(FileChannel channel, std::string_view name, FileMode mode,
          Creation creation = Creation::allowed);

// Writes out buffered data and closes. A channel that is not open is left
// alone. A write-out that does not fit is "Disk full", the channel closed.
void close(FileChannel channel);

// Closes every open channel (the end of a run).
void closeAll();

// Input: no byte left, or the next byte is Ctrl-Z (26); once true it stays
// true. Binary: the at-end state of the last block read. Output or append:
// "Bad file mode".
bool atEnd(FileChannel channel);

// One line from an input channel: ends at CR (an LF right after it belongs to
// the line end), at the end of the file or at a Ctrl-Z. An LF not right after
// such a CR stays in the text, and so does a CR right after a kept LF. Zero
// bytes are left out. No length limit. At end: "Input past end of file".
std::string readLine(FileChannel channel);

// Writes `text` and CR LF to an output channel.
void writeLine(FileChannel channel, std::string_view text);

// Up to `count` bytes from byte `position` (the first byte is 1) of a binary
// channel. A short read is filled up with zero bytes to `count` and sets the
// at-end state; a full read clears it. `bytesRead` (when given) receives how
// many bytes really came from the file. Position below 1: "Bad record number".
std::string readBlock(FileChannel channel, long long position, std::size_t count,
                      std::size_t* bytesRead = nullptr);

// Writes `bytes` at byte `position` of a binary channel, extending the file
// as needed; clears the at-end state.
void writeBlock(FileChannel channel, long long position, std::string_view bytes);

// Copies binary channel `from` over binary channel `to` with the result of
// the overlapping-window loop: for p = 1, 2, 3, ... read `window` bytes of
// `from` at p, stop at the first read that comes up short, write each full
// window to `to` at p. A source shorter than `window` copies nothing; `to` is
// never shortened; `from` is left at its end. The same bytes, at-end states
// and failures as that loop, for a few bulk transfers instead of a pair of
// calls per byte position.
void copyWindows(FileChannel from, FileChannel to, std::size_t window);

// Deletes the file, or every matching normal file when the last name part
// holds a wildcard. A file open on any channel: "File already open"; no
// match: "File not found"; a refused deletion: "Path/File access error".
void remove(std::string_view name);

}  // namespace file
}  // namespace marvane
