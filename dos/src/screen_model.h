// The console's model of the DOS screen and the events that draw it.
//
// The model is the cursor (row 1 to 24 of the text area, column 1 to 80),
// whether the last character filled its row and wrapped, and how often the
// text area has scrolled (a reply being edited follows its first row up).
// Text goes out as code page 437 glyphs in the locale's character set; the
// model ends a full row itself instead of trusting the terminal's own wrap,
// whose width may differ, and on a terminal narrower than 80 columns ends
// each of the terminal's rows within it too.
//
// The model also follows the terminal's own cursor row: the terminal
// scrolls at the last row of its region, which on a terminal of fewer rows
// is its last row, so a DOS row may have scrolled further there, and a row
// of a narrower terminal's takes several. The events collect here as one frame
// (text/screen.h) until flush(), so that one change of the screen is one
// write: the host draws the frame on an escape-sequence terminal or
// console, and plain output gets the frame's plain text.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/console.h"
#include "text/screen.h"

namespace marvane {

class ScreenModel {
public:
    static constexpr int columns = Console::columns;
    static constexpr int textRows = Console::textRows;

    explicit ScreenModel(const ConsoleIo& io);

    bool ansi() const { return io_.ansiOutput; }
    bool eraseWithBlanks() const { return io_.eraseWithBlanks; }
    // The terminal's columns that the rows are drawn in: its width up to 80.
    int width() const { return width_; }
    // The terminal's rows, 25 when it cannot be told.
    int terminalRows() const { return terminalRows_; }
    // The last row of the text area's region on the terminal.
    int regionBottom() const { return std::min(textRows, terminalRows_); }
    // The terminal's size changed (0: unknown, taken as 80x25).
    void resize(int rows, int columns);
    // The terminal's row the cursor is on, and how often the terminal has
    // scrolled its region.
    int terminalRow() const { return terminalRow_; }
    long terminalScrolls() const { return terminalScrolls_; }
    void placeTerminalRow(int row) { terminalRow_ = row; }
    // What the current row holds left of the cursor, as written.
    const std::string& rowCells() const { return rowCells_; }
    // The cursor stands at the start of a row that the narrower terminal's
    // wrap began: a line end there has been drawn already.
    bool atNarrowWrap() const;
    int row() const { return row_; }
    int column() const { return column_; }
    bool wrapped() const { return wrapped_; }
    long scrolls() const { return scrolls_; }

    // Cells at the cursor, wrapping after column 80; no line-fit rule.
    void put(std::string_view text);
    // The glyph of one byte, the model's cursor left alone (the plain echo).
    void putGlyph(std::uint8_t byte);
    // Ends the row, unless the last character wrapped and so ended it.
    void lineEnd();
    // The cursor one row down; on row 24 the terminal scrolls the text area.
    void nextRow();

    // Events that change no cell of the model: colours, a beep, a cursor
    // move, the region, backspaces and blanks of the plain echo.
    template <typename Event>
    void emit(const Event& event) {
        frame_.add(event);
    }
    // Sets the model's cursor (no output).
    void place(int row, int column, bool wrapped) {
        row_ = row;
        column_ = column;
        wrapped_ = wrapped;
        if (rowCells_.size() > static_cast<std::size_t>(column - 1))
            rowCells_.resize(static_cast<std::size_t>(column - 1));
    }
    void setWrapped(bool wrapped) { wrapped_ = wrapped; }
    // The text area scrolled by text past row 24 that drew nothing (plain output).
    void scrolledBy(long rows) { scrolls_ += rows; }

    // Writes what has collected. Console output does not fail: what cannot
    // go is dropped.
    void flush();

private:
    ConsoleIo io_;
    int row_ = 1;           // 1-based
    int column_ = 1;        // 1-based
    bool wrapped_ = false;  // the last character filled a row and wrapped
    long scrolls_ = 0;      // how often the text area scrolled
    screen::Frame frame_;   // output not yet written
    int width_ = columns;
    int terminalRows_ = screen::rows;
    int terminalRow_ = 1;
    long terminalScrolls_ = 0;
    std::string rowCells_;                 // the current row's bytes left of the cursor
    std::array<std::string, 256> glyphs_;  // the bytes that show each code page 437 byte

    // A line end on the terminal: its cursor a row down, or its region scrolled.
    void terminalLineEnd();
};

}  // namespace marvane
