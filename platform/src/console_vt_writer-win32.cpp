#include "console_vt_writer-win32.h"

#include <algorithm>

#include "text/escape_sequences.h"

namespace marvane::host::win32 {

namespace {

std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// The cursor's place as a move; the pending wrap's column 81 is column 80.
std::u16string position(int row, int column) {
    return widen(screen::cursorMove(row, std::min(column, screen::columns)));
}

}  // namespace

std::vector<std::u16string> VtWriter::writes(const screen::Frame& frame) {
    done_.clear();
    start_ = model_.cursor();
    current_.clear();
    model_.follow(frame, *this);
    close();
    return std::move(done_);
}

void VtWriter::add(std::u16string_view piece, const Cursor& after) {
    const std::size_t opening = 1 + position(start_.row, start_.column).size();
    const std::size_t closing = position(after.row, after.column).size();
    if (!current_.empty() && opening + current_.size() + piece.size() + closing > longestWrite) close();
    current_ += piece;
    last_ = after;
}

void VtWriter::close() {
    if (current_.empty()) return;
    // Appended piece by piece: a literal + a string trips a false -Wrestrict
    // of g++ 12 at -O3.
    std::u16string write(1, u'\r');
    write += position(start_.row, start_.column);
    write += current_;
    write += position(last_.row, last_.column);
    done_.push_back(std::move(write));
    current_.clear();
    start_ = last_;
    consoleRow_ = last_.row;
    consoleColumn_ = std::min(last_.column, screen::columns);
}

void VtWriter::text(std::u16string_view units, int row, int column, const Cursor& after) {
    // A new write opens at the character's place; within one, the console's
    // cursor follows the text, and any other place needs a move of its own.
    std::u16string piece;
    if (current_.empty()) {
        start_.row = row;
        start_.column = column;
    } else if (row != consoleRow_ || column != consoleColumn_) {
        piece = position(row, column);
    }
    piece += units;
    add(piece, after);
    consoleRow_ = row;
    consoleColumn_ = column + 1;
}

void VtWriter::control(const screen::Event& event, const Cursor& after) {
    add(widen(screen::escapeSequence(event)), after);
    consoleRow_ = after.row;
    consoleColumn_ = after.column;
}

void VtWriter::scrolled(const Cursor& after) { add(u"\x1b[S", after); }

void VtWriter::bell() {
    // On its own, after the text so far.
    close();
    done_.push_back(u"\a");
}

}  // namespace marvane::host::win32
