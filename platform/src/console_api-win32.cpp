/*
 * Draws the cursor model's events as console API calls, all made through a ConsoleBuffer. The
 * window, the buffer's width and the colour are read once, at construction, and later coordinates
 * are worked out from that window, turning rows and columns counted from 1 into buffer cells. The
 * last colour set is kept, because clears and scrolls have to pass it explicitly.
 */
#include "console_api-win32.h"

#include <algorithm>
#include <variant>

#include "console_attributes-win32.h"

namespace marvane::host::win32 {

void writeUnits(HANDLE out, std::u16string_view units) {
    while (!units.empty()) {
        DWORD done = 0;
        // One call may take only part of the units; one that takes none ends the loop, which would
        // otherwise never finish.
        if (!WriteConsoleW(out, units.data(), static_cast<DWORD>(units.size()), &done, nullptr) || done == 0) return;
        units.remove_prefix(done);
    }
}

bool HandleBuffer::info(CONSOLE_SCREEN_BUFFER_INFO& info) { return GetConsoleScreenBufferInfo(out_, &info) != 0; }

void HandleBuffer::setCursor(COORD at) { SetConsoleCursorPosition(out_, at); }

void HandleBuffer::write(std::u16string_view units) { writeUnits(out_, units); }

void HandleBuffer::setAttribute(WORD attribute) { SetConsoleTextAttribute(out_, attribute); }

void HandleBuffer::fill(COORD at, DWORD count, WORD attribute) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', count, at, &done);
    FillConsoleOutputAttribute(out_, attribute, count, at, &done);
}

void HandleBuffer::scroll(const SMALL_RECT& area, const SMALL_RECT& clip, COORD to, const CHAR_INFO& blank) {
    ScrollConsoleScreenBufferW(out_, &area, &clip, to, &blank);
}

ApiConsole::ApiConsole(ConsoleBuffer& buffer) : buffer_(buffer) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // Without an answer the defaults stand: a window of the screen's size at cell 0,0 in attribute
    // 0x07.
    if (buffer.info(info)) {
        window_ = info.srWindow;
        bufferWidth_ = info.dwSize.X;
        attribute_ = info.wAttributes;
    }
}

void ApiConsole::text(std::u16string_view units, int row, int column, const Cursor&) {
    // A line end that does not scroll is not reported here, so the buffer's cursor can lag behind
    // the model's.
    moveTo(row, column);
    buffer_.write(units);
}

void ApiConsole::control(const screen::Event& event, const Cursor& after) {
    if (const auto* colours = std::get_if<screen::SetColours>(&event)) {
        attribute_ = attributeFor(colours->colours);
        buffer_.setAttribute(attribute_);
    } else if (std::holds_alternative<screen::Clear>(event)) {
        // Row by row: the buffer is as wide as it is, not 80 columns.
        for (SHORT y = window_.Top; y <= window_.Bottom; ++y)
            buffer_.fill(COORD{0, y}, static_cast<DWORD>(bufferWidth_), attribute_);
    }
    // After a full row the model's column is 81; the cursor then rests on column 80.
    moveTo(after.row, std::min(after.column, screen::columns));
}

void ApiConsole::scrolled(const Cursor& after) {
    // With the window at 0,0 and region 1 to 25, buffer rows 1 to 24 move up to row 0 and row 24
    // is blanked.
    const SHORT left = window_.Left, right = static_cast<SHORT>(window_.Left + screen::columns - 1);
    const SMALL_RECT area{left, static_cast<SHORT>(window_.Top + after.top), right,
                          static_cast<SHORT>(window_.Top + after.bottom - 1)};
    const SMALL_RECT region{left, static_cast<SHORT>(window_.Top + after.top - 1), right,
                            static_cast<SHORT>(window_.Top + after.bottom - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attribute_;
    buffer_.scroll(area, region, COORD{left, region.Top}, blank);
}

void ApiConsole::bell() { buffer_.write(u"\a"); }

void ApiConsole::moveTo(int row, int column) {
    buffer_.setCursor(COORD{static_cast<SHORT>(window_.Left + column - 1), static_cast<SHORT>(window_.Top + row - 1)});
}

}  // namespace marvane::host::win32
