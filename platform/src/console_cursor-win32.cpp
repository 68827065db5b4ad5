/*
 * Walks a frame's events in order, keeps the cursor and scrolling region they lead to, and tells a
 * renderer what to draw and where. The position outlives the frame, so the next one carries on
 * from it. For moves, regions and clears the model changes first, so the renderer is handed the
 * cursor as it is afterwards.
 */
#include "console_cursor-win32.h"

#include <algorithm>
#include <string>
#include <variant>

#include "text/utf8.h"

namespace marvane::host::win32 {

namespace {

int clamp(int value, int low, int high) { return std::max(low, std::min(high, value)); }

}  // namespace

void ConsoleCursor::follow(const screen::Frame& frame, ConsoleRenderer& renderer) {
    Cursor& c = cursor_;
    for (const screen::Event& event : frame.events()) {
        if (const auto* t = std::get_if<screen::Text>(&event)) {
            text(t->bytes, renderer);
        } else if (std::holds_alternative<screen::LineEnd>(event)) {
            lineEnd(renderer);
        } else if (std::holds_alternative<screen::Bell>(event)) {
            renderer.bell();
        } else if (std::holds_alternative<screen::Backspaces>(event)) {
            continue;
        } else {
            if (const auto* m = std::get_if<screen::MoveTo>(&event)) {
                c.row = clamp(m->row, 1, screen::rows);
                c.column = clamp(m->column, 1, screen::columns);
            } else if (const auto* r = std::get_if<screen::Region>(&event)) {
                // Top and bottom both 0 stand for the whole screen.
                const bool whole = r->top == 0 && r->bottom == 0;
                c.top = whole ? 1 : clamp(r->top, 1, screen::rows);
                // A bottom above the top is raised to it, so 10 to 5 becomes 10 to 10.
                c.bottom = whole ? screen::rows : clamp(r->bottom, c.top, screen::rows);
                if (!r->keepCursor) c.row = c.column = 1;
            } else if (std::holds_alternative<screen::Clear>(event)) {
                c.row = c.column = 1;
            }
            renderer.control(event, c);
        }
    }
}

void ConsoleCursor::text(std::string_view bytes, ConsoleRenderer& renderer) {
    while (!bytes.empty()) {
        const utf8::Character character = utf8::decode(bytes);
        glyph(character.kind == utf8::Character::Kind::valid ? character.code : U'\uFFFD', renderer);
        bytes.remove_prefix(character.length);
    }
}

void ConsoleCursor::glyph(char32_t code, ConsoleRenderer& renderer) {
    if (code < 0x20 || code == 0x7f) return;  // nothing else moves the cursor
    std::u16string units;
    // UTF-16 needs a surrogate pair here: U+1F600 leaves 0xF600, giving 0xD83D and 0xDE00.
    if (code >= 0x10000) {
        code -= 0x10000;
        units += static_cast<char16_t>(0xd800 + (code >> 10));
        units += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
    } else {
        units += static_cast<char16_t>(code);
    }
    if (cursor_.column > screen::columns) {
        // A terminal's own wrap, for text that runs past the last column.
        cursor_.column = 1;
        // Only the region's last row scrolls; with region 1 to 24, a cursor on row 25 stays there
        // and nothing moves.
        if (cursor_.row == cursor_.bottom) renderer.scrolled(cursor_);
        else if (cursor_.row < screen::rows) ++cursor_.row;
    }
    const int row = cursor_.row, column = cursor_.column;
    // From column 80 this gives 81, and the wrap waits for the next character.
    ++cursor_.column;
    renderer.text(units, row, column, cursor_);
}

// A pending wrap is dropped here: 80 characters and a line end go down one row, not two.
void ConsoleCursor::lineEnd(ConsoleRenderer& renderer) {
    cursor_.column = 1;
    if (cursor_.row == cursor_.bottom) renderer.scrolled(cursor_);
    else if (cursor_.row < screen::rows) ++cursor_.row;
}

}  // namespace marvane::host::win32
