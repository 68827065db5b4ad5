// The screen's events drawn with the console API, for a console that
// refuses virtual-terminal mode: the screen's rows and columns are those of
// the console's window from its top left corner; the colours become the
// character attributes (console_attributes-win32.h); clearing the screen
// blanks every row of the window across the buffer's whole width, whatever
// that width is; the region scrolls inside the window's first 80 columns.
#pragma once

#include <windows.h>

#include <string_view>

#include "console_cursor-win32.h"

namespace marvane::host::win32 {

// The calls on one screen buffer that drawing makes, so that a test can
// stand a grid of cells in for a console.
class ConsoleBuffer {
public:
    virtual ~ConsoleBuffer() = default;
    // The window, the buffer's size and the current attribute; false when
    // the console does not say.
    virtual bool info(CONSOLE_SCREEN_BUFFER_INFO& info) = 0;
    virtual void setCursor(COORD at) = 0;
    // At the cursor, in the current attribute; the cursor follows.
    virtual void write(std::u16string_view units) = 0;
    virtual void setAttribute(WORD attribute) = 0;
    // `count` blanks in `attribute` from `at` on, the cursor left alone.
    virtual void fill(COORD at, DWORD count, WORD attribute) = 0;
    // ScrollConsoleScreenBufferW: `area` moved to `to`, inside `clip`, what
    // it leaves filled with `blank`.
    virtual void scroll(const SMALL_RECT& area, const SMALL_RECT& clip, COORD to, const CHAR_INFO& blank) = 0;
};

// The console API itself on the console `out`.
class HandleBuffer final : public ConsoleBuffer {
public:
    explicit HandleBuffer(HANDLE out) : out_(out) {}
    bool info(CONSOLE_SCREEN_BUFFER_INFO& info) override;
    void setCursor(COORD at) override;
    void write(std::u16string_view units) override;
    void setAttribute(WORD attribute) override;
    void fill(COORD at, DWORD count, WORD attribute) override;
    void scroll(const SMALL_RECT& area, const SMALL_RECT& clip, COORD to, const CHAR_INFO& blank) override;

private:
    HANDLE out_;
};

class ApiConsole final : public ConsoleRenderer {
public:
    // Takes the window, the buffer's width and the attribute from `buffer`.
    explicit ApiConsole(ConsoleBuffer& buffer);

    void text(std::u16string_view units, int row, int column, const Cursor& after) override;
    void control(const screen::Event& event, const Cursor& after) override;
    void scrolled(const Cursor& after) override;
    void bell() override;

private:
    void moveTo(int row, int column);

    ConsoleBuffer& buffer_;
    SMALL_RECT window_{0, 0, screen::columns - 1, screen::rows - 1};
    SHORT bufferWidth_ = screen::columns;
    WORD attribute_ = 0x07;
};

// Writes `units` to the console `out`, all of them unless it refuses.
void writeUnits(HANDLE out, std::u16string_view units);

}  // namespace marvane::host::win32
