// Where the screen's events put the Windows console's cursor, and the
// interface of the two ways of drawing them (console_vt_writer-win32.h,
// console_api-win32.h), which both follow this one model of the cursor.
//
// The model is a terminal's: 80 columns by 25 rows from 1, text at the
// cursor with the pending wrap of a full row (column 81 is the last column
// with the next character wrapping), a line end that scrolls the region on
// its last row, moves clamped to the screen. Text is UTF-8, made UTF-16 one
// character at a time; a broken character is U+FFFD, and control bytes in
// text move nothing. The plain echo's backspaces are not drawn on a
// console, which is never drawn plain.
#pragma once

#include <string_view>

#include "text/screen.h"

namespace marvane::host::win32 {

struct Cursor {
    int row = 1;
    int column = 1;
    int top = 1;  // the scrolling region
    int bottom = screen::rows;
};

// What a frame does to the console, one event at a time, each with the
// cursor as it is after it.
class ConsoleRenderer {
public:
    virtual ~ConsoleRenderer() = default;
    // One character (one or two UTF-16 units) at `row`, `column`.
    virtual void text(std::u16string_view units, int row, int column, const Cursor& after) = 0;
    // An event that leaves the text alone: colours, a move, the region, a clear.
    virtual void control(const screen::Event& event, const Cursor& after) = 0;
    // The region scrolled up one row at its last row (a line end there).
    virtual void scrolled(const Cursor& after) = 0;
    virtual void bell() = 0;
};

class ConsoleCursor {
public:
    // Follows the frame's events, telling `renderer` each.
    void follow(const screen::Frame& frame, ConsoleRenderer& renderer);
    const Cursor& cursor() const { return cursor_; }

private:
    void text(std::string_view bytes, ConsoleRenderer& renderer);
    void glyph(char32_t code, ConsoleRenderer& renderer);
    void lineEnd(ConsoleRenderer& renderer);

    Cursor cursor_;
};

}  // namespace marvane::host::win32
