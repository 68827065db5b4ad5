// The screen's events drawn with the console API, on a grid of cells that
// stands in for a console: a buffer wider than the screen, its window some
// rows down it.
#include "console_api-win32.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console_attributes-win32.h"
#include "tests/support/screen_frames.h"

namespace marvane::host::win32 {
namespace {

struct Cell {
    char16_t unit = u'.';
    WORD attribute = 0x02;
};

class GridBuffer final : public ConsoleBuffer {
public:
    static constexpr SHORT width = 100, height = 40, windowTop = 10;

    bool info(CONSOLE_SCREEN_BUFFER_INFO& info) override {
        info.dwSize = COORD{width, height};
        info.srWindow = SMALL_RECT{0, windowTop, width - 1, windowTop + 24};
        info.wAttributes = attribute_;
        return true;
    }
    void setCursor(COORD at) override { cursor = at; }
    void write(std::u16string_view units) override {
        for (const char16_t unit : units) {
            if (unit == u'\a') {
                ++bells;
                continue;
            }
            at(cursor.X, cursor.Y) = Cell{unit, attribute_};
            ++cursor.X;
        }
    }
    void setAttribute(WORD attribute) override { attribute_ = attribute; }
    void fill(COORD from, DWORD count, WORD attribute) override {
        for (DWORD i = 0; i < count; ++i) {
            const int linear = from.Y * width + from.X + static_cast<int>(i);
            cells_[static_cast<std::size_t>(linear)] = Cell{u' ', attribute};
        }
    }
    void scroll(const SMALL_RECT& area, const SMALL_RECT& clip, COORD to, const CHAR_INFO& blank) override {
        const auto inside = [](const SMALL_RECT& r, int x, int y) {
            return x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
        };
        const std::vector<Cell> before = cells_;
        std::vector<bool> written(cells_.size(), false);
        for (int y = area.Top; y <= area.Bottom; ++y)
            for (int x = area.Left; x <= area.Right; ++x) {
                const int tx = to.X + x - area.Left, ty = to.Y + y - area.Top;
                if (!inside(clip, tx, ty)) continue;
                at(tx, ty) = before[static_cast<std::size_t>(y * width + x)];
                written[static_cast<std::size_t>(ty * width + tx)] = true;
            }
        for (int y = area.Top; y <= area.Bottom; ++y)
            for (int x = area.Left; x <= area.Right; ++x)
                if (inside(clip, x, y) && !written[static_cast<std::size_t>(y * width + x)])
                    at(x, y) = Cell{static_cast<char16_t>(blank.Char.UnicodeChar), blank.Attributes};
    }

    Cell& at(int x, int y) { return cells_[static_cast<std::size_t>(y * width + x)]; }
    // Row `row` of the screen (the window's), `length` cells from column 1.
    std::u16string text(int row, int length = 80) {
        std::u16string s;
        for (int x = 0; x < length; ++x) s += at(x, windowTop + row - 1).unit;
        return s;
    }
    WORD attributeAt(int row, int column) { return at(column - 1, windowTop + row - 1).attribute; }

    COORD cursor{0, 0};
    int bells = 0;

private:
    std::vector<Cell> cells_ = std::vector<Cell>(static_cast<std::size_t>(width * height));
    WORD attribute_ = 0x1f;
};

using screen::Clear;
using screen::Colours;
using screen::LineEnd;
using screen::MoveTo;
using screen::Region;
using screen::SetColours;
using screen::Text;
using testing::frameOf;

// The console as the run draws it: each frame through one cursor model, a
// console of the API's for each, as the output does.
struct Drawn {
    void draw(const screen::Frame& frame) {
        ApiConsole api(buffer);
        model.follow(frame, api);
    }
    GridBuffer buffer;
    ConsoleCursor model;
};

TEST(ApiConsole, AClearBlanksTheWindowAcrossTheBufferInTheColours) {
    Drawn d;
    d.draw(frameOf(SetColours{Colours{14, 1}}, Region{1, 24}, Clear{}));
    for (const int row : {1, 13, 25}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(d.buffer.text(row, GridBuffer::width), std::u16string(GridBuffer::width, u' '));
        EXPECT_EQ(d.buffer.attributeAt(row, GridBuffer::width), 0x1e);
    }
    EXPECT_EQ(d.buffer.at(0, GridBuffer::windowTop - 1).unit, u'.') << "a row above the window";
    EXPECT_EQ(d.buffer.cursor.X, 0);
    EXPECT_EQ(d.buffer.cursor.Y, GridBuffer::windowTop);
}

TEST(ApiConsole, TextLandsAtTheCursorInItsColours) {
    Drawn d;
    d.draw(frameOf(SetColours{Colours{7, 0}}, Region{1, 24}, Clear{}));
    d.draw(
        frameOf(Text{"Hi \xe2\x96\xa0"}, LineEnd{}, SetColours{Colours{28, 4}}, Text{"x"}, MoveTo{5, 79}, Text{"yz"}));
    EXPECT_EQ(d.buffer.text(1, 5), u"Hi \u25a0 ");
    EXPECT_EQ(d.buffer.attributeAt(1, 1), 0x07);
    EXPECT_EQ(d.buffer.text(2, 2), u"x ");
    EXPECT_EQ(d.buffer.attributeAt(2, 1), 0xcc);  // blink, red background, bright red
    EXPECT_EQ(d.buffer.text(5, 80).substr(78), u"yz");
    // After the last column the next character wraps, as on a terminal.
    EXPECT_EQ(d.buffer.cursor.Y, GridBuffer::windowTop + 4);
    EXPECT_EQ(d.model.cursor().column, 81);
    d.draw(frameOf(Text{"w"}));
    EXPECT_EQ(d.buffer.text(6, 2), u"w ");
}

// A line end on row 24 scrolls rows 1-24 of the first 80 columns: row 25
// and what lies beyond column 80 stay.
TEST(ApiConsole, TheRegionScrollsOnRow24AndRow25Stays) {
    Drawn d;
    d.draw(frameOf(Region{1, 24}, Clear{}, MoveTo{25, 1}, Text{"status"}, MoveTo{1, 1}));
    d.buffer.at(90, GridBuffer::windowTop + 2) = Cell{u'w', 0x07};
    screen::Frame lines;
    for (int i = 1; i <= 25; ++i) {
        lines.add(Text{"line " + std::to_string(i)});
        lines.add(LineEnd{});
    }
    d.draw(lines);
    EXPECT_EQ(d.buffer.text(1, 7), u"line 3 ");
    EXPECT_EQ(d.buffer.text(23, 7), u"line 25");
    EXPECT_EQ(d.buffer.text(24, 7), u"       ");
    EXPECT_EQ(d.buffer.text(25, 7), u"status ");
    EXPECT_EQ(d.buffer.at(90, GridBuffer::windowTop + 2).unit, u'w');
    EXPECT_EQ(d.model.cursor().row, 24);
}

// The reset leaves the text and the cursor, and draws in the console's own
// colours; a bell is heard, not drawn.
TEST(ApiConsole, TheResetKeepsTheCursorAndTakesTheOwnColours) {
    Drawn d;
    d.draw(frameOf(SetColours{Colours{15, 2}}, Region{1, 24}, Clear{}, MoveTo{3, 4}, Text{"a"}));
    d.draw(screen::resetFrame());
    d.draw(frameOf(Text{"b"}, screen::Bell{}));
    EXPECT_EQ(d.buffer.text(3, 6), u"   ab ");
    EXPECT_EQ(d.buffer.attributeAt(3, 4), 0x2f);
    EXPECT_EQ(d.buffer.attributeAt(3, 5), 0x07);
    EXPECT_EQ(d.buffer.bells, 1);
    EXPECT_EQ(d.model.cursor().bottom, 25);
}

// The console's attribute for every colour pair the console may ask for:
// the DOS attribute byte, the bright backgrounds drawn dark.
TEST(ConsoleAttributes, EveryColourPairIsItsDosAttribute) {
    for (int foreground = 0; foreground < 32; ++foreground)
        for (int background = 0; background < 16; ++background) {
            SCOPED_TRACE(std::to_string(foreground) + " on " + std::to_string(background));
            const int blink = foreground >= 16 ? 0x80 : 0;
            EXPECT_EQ(attributeFor(Colours{foreground, background}), blink | (background & 7) << 4 | (foreground & 15));
        }
    EXPECT_EQ(attributeFor(Colours{14, 1, true}), 0x07);
}

}  // namespace
}  // namespace marvane::host::win32
