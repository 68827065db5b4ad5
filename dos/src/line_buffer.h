// The 512-byte line buffer of a text channel: the reader that splits the
// bytes into lines (CR, CR LF, the end, Ctrl-Z) and the writer that gathers
// lines into 512-byte writes. Neither knows a file: bytes come from, and go
// to, the caller's transfer, which throws when the host refuses it.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane {

inline constexpr std::size_t lineBufferSize = 512;

class LineReader {
public:
    // Fills `data` with up to `size` bytes; 0 at the end of the file.
    using Read = std::function<std::size_t(char* data, std::size_t size)>;

    // No byte left, or the next byte is Ctrl-Z (26); once true it stays
    // true, whatever comes later.
    bool atEnd(const Read& read);

    // The next line: ends at CR (an LF right after it belongs to the line
    // end), at the end or at a Ctrl-Z. An LF not right after such a CR stays
    // in the text, and so does a CR right after a kept LF; zero bytes are
    // left out. No length limit. Call only when not atEnd.
    std::string readLine(const Read& read);

private:
    bool fill(const Read& read);

    std::array<char, lineBufferSize> buffer_{};
    std::size_t position_ = 0;
    std::size_t length_ = 0;
    bool ended_ = false;
};

class LineWriter {
public:
    // Writes all of `size` bytes, or throws.
    using Write = std::function<void(const char* data, std::size_t size)>;

    // Adds `text` and CR LF; each time the buffer fills, it is written out.
    void writeLine(std::string_view text, const Write& write);

    // Writes what is buffered and each of `lines` with its CR LF in one
    // write, whatever their length: a file written so is never left with
    // only some of them by a kill between two writes.
    void writeLines(const std::vector<std::string>& lines, const Write& write);

    // Writes out what is buffered. The bytes count as gone before the write:
    // a write that fails loses them, and a second write-out has none.
    void writeOut(const Write& write);

    // Forgets what is buffered (a write-out that did not fit).
    void discard() { length_ = 0; }

private:
    void put(std::string_view bytes, const Write& write);

    std::array<char, lineBufferSize> buffer_{};
    std::size_t length_ = 0;
};

}  // namespace marvane
