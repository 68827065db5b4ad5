// The text screen the dialogs write to and the keyboard they read from.
//
// The console keeps its own model of the DOS screen: 80 columns, rows 1 to 24
// as the text area (row 25 stays blank), a cursor and the current colours
// (IBM PC palette indices). Text that reaches column 80 continues on the next
// row; a line end right after a full row adds no empty row; a line end on row
// 24 scrolls the text area.
//
// Output is one of two kinds:
//   ansi   a terminal that understands escape sequences: the model is drawn
//          with cursor moves, SGR colours and a scrolling region of rows 1-24.
//          Without colours (NO_COLOR) every colour is drawn as SGR 0, the
//          terminal's own, and the rest stays as it is.
//   plain  redirected output or a dumb terminal: text and line ends (LF)
//          only; clearing the screen writes nothing.
// Text is code page 437. It goes out in the locale's character set
// (text/charset.h): every byte, control bytes included, is shown as its
// glyph, never as a control code, and a glyph the set lacks as '?'; a code
// page 437 set gets the bytes as they are (control bytes as '?'). Typed
// characters come back as code page 437; one without a code page 437 form
// is refused with a beep. Plain output wraps at column 80 as well, except
// inside the echo of a reply, which backspaces must be able to edit.
//
// Line input reads keys from the input stream with line editing
// (keys.h): printable keys insert at the cursor, Backspace and Delete,
// Left/Right/Home/End, Esc clears the line, Enter ends it. Each change is
// drawn with one write. Ctrl-C, also one already waiting when line input
// starts, writes "*Break*" after the typed text and throws RunBreak; the end
// of the input throws RunFailure "Input past end of file" (module CONSOLE). Keys typed after Enter
// wait for the next line input. Redirected input is read one byte at a time,
// so nothing after the reply is taken from whoever reads the input next.
//
// On an escape-sequence terminal the model is kept in step with absolute
// cursor moves from the first clearScreen on, which main does first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dos/failure.h"
#include "dos/field.h"
#include "text/charset.h"
#include "text/screen.h"

namespace marvane {

// The streams are the host's (a descriptor on POSIX, a handle elsewhere).
struct ConsoleIo {
    std::intptr_t in = 0;
    std::intptr_t out = 1;
    bool ansiOutput = false;     // draw with escape sequences
    bool terminalInput = false;  // keys come from a terminal in raw mode
    bool colours = true;         // ansi output draws the colours
    // The locale's character set, for the keys and the screen; none: UTF-8.
    std::shared_ptr<text::Charset> charset = nullptr;
    // The terminal erases in its own default colours, not the current
    // background (no "bce"): blanks are written instead of erases.
    bool eraseWithBlanks = false;
};

struct Colours {
    int foreground = 7;
    int background = 0;
    int border = 0;
};

class Console {
public:
    static constexpr int columns = screen::columns;
    static constexpr int textRows = screen::textRows;
    static constexpr int maxLineLength = 255;

    explicit Console(ConsoleIo io);

    // Blanks all 25 rows in the current colours; the cursor goes to row 1,
    // column 1.
    void clearScreen();

    // Later output uses these colours. Foreground 0-31 (16-31 blink),
    // background 0-15, border 0-15; anything else is the failure
    // "Illegal function call". The two-argument form keeps the border.
    void setColours(int foreground, int background);
    void setColours(int foreground, int background, int border);

    // Writes at the cursor. When the cursor is not at column 1 and the text is
    // longer than the columns left on the row, a line end comes first.
    void write(std::string_view text);
    // As write, then a line end.
    void writeLine(std::string_view text);

    // Writes the prompt as it is and reads one line of at most 255
    // characters, echoed, with editing; returns it exactly as typed.
    std::string readLine(std::string_view prompt);

    // As readLine, then takes one field of the reply (see field.h). A
    // reply with more than one field brings an empty row, "Redo from start"
    // and the prompt again.
    std::string readField(std::string_view prompt);

    // The model, for tests.
    int row() const;
    int column() const;
    const Colours& colours() const;

    Console(Console&&) noexcept;
    Console& operator=(Console&&) noexcept;
    ~Console();

private:
    // The screen model, the colours drawn, the keys typed ahead
    // (console.cpp).
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace marvane
