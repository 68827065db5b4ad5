// The screen's events as the writes of a Windows console in
// virtual-terminal mode, in a form that wine's console shows as Windows'
// does.
//
// A Windows console in virtual-terminal mode takes the escape sequences as
// they are; wine's console does not interpret them, only stores each unit
// as a cell of its own and sends them on, and then its idea of the cursor
// is wrong. So no write holds a line feed (a line end is a cursor move; on
// the region's last row the region scrolls up with ESC[S), and each write
// begins with CR and the cursor's position, ends with the cursor's
// position, and holds fewer than 80 units. A bell is a write of its own.
#pragma once

#include <string>
#include <vector>

#include "console_cursor-win32.h"

namespace marvane::host::win32 {

class VtWriter final : private ConsoleRenderer {
public:
    static constexpr std::size_t longestWrite = 79;

    // The console writes that draw `frame`.
    std::vector<std::u16string> writes(const screen::Frame& frame);
    const Cursor& cursor() const { return model_.cursor(); }

private:
    void text(std::u16string_view units, int row, int column, const Cursor& after) override;
    void control(const screen::Event& event, const Cursor& after) override;
    void scrolled(const Cursor& after) override;
    void bell() override;
    void add(std::u16string_view piece, const Cursor& after);
    void close();

    ConsoleCursor model_;
    Cursor start_;        // where the write being built begins
    Cursor last_;         // the cursor after its last piece
    int consoleRow_ = 1;  // where the console's own cursor is now
    int consoleColumn_ = 1;
    std::u16string current_;  // the pieces of that write
    std::vector<std::u16string> done_;
};

}  // namespace marvane::host::win32
