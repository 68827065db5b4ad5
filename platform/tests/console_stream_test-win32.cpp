// The console stream as a Windows console gets it: the writes for
// virtual-terminal mode, and the character attributes of the console-API
// fallback.
#include "console_stream-win32.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace marvane::host::win32 {
namespace {

// A small VT screen of 80x25 cells: text with the pending wrap of a real
// terminal, CR, LF (as CR LF, the host's convention), CUP, the scrolling
// region, SU (ESC[S) inside it. What the console shows for either stream.
class Screen {
public:
    // Blanks, because the array starts as zeros: a cell never written has to compare equal to one
    // cleared by a scroll.
    Screen() {
        for (auto& row : cells_) row.fill(u' ');
    }

    // The cells, the cursor, the region and the pending wrap last from call to call, but the
    // parsing does not, so an escape sequence has to be whole within one `s`.
    void feed(std::u16string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char16_t c = s[i];
            // The reset relies on this pair: with the cursor at row 5, column 4, ESC 7 keeps the
            // place, ESC[r moves to row 1, column 1, and ESC 8 goes back to 5, 4.
            if (c == u'\x1b' && i + 1 < s.size() && (s[i + 1] == u'7' || s[i + 1] == u'8')) {
                if (s[i + 1] == u'7') {
                    savedRow_ = row_;
                    savedColumn_ = column_;
                } else {
                    row_ = savedRow_;
                    column_ = savedColumn_;
                }
                pending_ = false;
                ++i;
            } else if (c == u'\x1b' && i + 1 < s.size() && s[i + 1] == u'[') {
                // Digits and semicolons lie below 0x40, so the first unit from 0x40 to 0x7e ends
                // the sequence: ESC[1;24r gives the parameters "1;24" and the final 'r'.
                std::size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7e)) ++j;
                const std::string params(s.begin() + static_cast<std::ptrdiff_t>(i + 2),
                                         s.begin() + static_cast<std::ptrdiff_t>(j));
                csi(params, static_cast<char>(s[j]));
                i = j;
            } else if (c == u'\r') {
                column_ = 1;
                pending_ = false;
            } else if (c == u'\n') {
                column_ = 1;
                pending_ = false;
                down();
            } else if (c == u'\a') {
                ++bells;
            } else {
                // The 80th character leaves the cursor on column 80, and only the next one wraps:
                // 100 characters fill row 1 and 20 cells of row 2. A CR drops the wait, so a full
                // row and its CR LF go down one row, not two.
                if (pending_) {
                    column_ = 1;
                    pending_ = false;
                    down();
                }
                cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] = c;
                if (column_ == 80) pending_ = true;
                else ++column_;
            }
        }
    }

    std::u16string row(int r) const {
        const auto& cells = cells_[static_cast<std::size_t>(r - 1)];
        return std::u16string(cells.begin(), cells.end());
    }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    int bells = 0;

private:
    // Only the region's bottom row scrolls. With the region 1-24, a line end on row 24 scrolls and
    // stays there, and one on row 25 moves nothing.
    void down() {
        if (row_ == bottom_) scrollUp();
        else if (row_ < 25) ++row_;
    }
    // Rows count from 1 and the array from 0, so cells_[r] is the row below row `r`. With the
    // region 1-24 the last index touched is 23, and row 25 stays.
    void scrollUp() {
        for (int r = top_; r < bottom_; ++r)
            cells_[static_cast<std::size_t>(r - 1)] = cells_[static_cast<std::size_t>(r)];
        cells_[static_cast<std::size_t>(bottom_ - 1)].fill(u' ');
    }
    void csi(const std::string& params, char final) {
        // 0 stands for a parameter left out and is turned into the default below: ESC[H goes to 1,
        // 1 and ESC[r takes rows 1 to 25.
        int a = 0, b = 0;
        const std::size_t semi = params.find(';');
        if (!params.empty()) a = std::stoi(params.substr(0, semi));
        if (semi != std::string::npos) b = std::stoi(params.substr(semi + 1));
        // A wrap left pending by a full row would otherwise send the first character after
        // ESC[5;3H to row 6, column 1.
        pending_ = false;
        switch (final) {
        case 'H':
            row_ = a ? a : 1;
            column_ = b ? b : 1;
            break;
        case 'r':
            top_ = a ? a : 1;
            bottom_ = b ? b : 25;
            row_ = 1;
            column_ = 1;
            break;
        case 'S': scrollUp(); break;
        default: break;  // colours, erase: not looked at here
        }
    }

    std::array<std::array<char16_t, 80>, 25> cells_{};
    int row_ = 1, column_ = 1, top_ = 1, bottom_ = 25, savedRow_ = 1, savedColumn_ = 1;
    bool pending_ = false;
};

// Widens byte by byte, so it holds for ASCII only; a UTF-8 character would become several units.
std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The console's output, straight and as written in pieces, gives the same
// screen; and every piece keeps the rules that make wine show it right.
void expectSameScreen(const std::vector<std::string>& outputs) {
    Screen straight, split;
    // One writer for all the outputs, since each output goes on from the cursor and region the one
    // before left.
    SafeWriter writer;
    for (const std::string& output : outputs) {
        straight.feed(ascii(output));
        for (const std::u16string& write : writer.writes(output)) {
            SCOPED_TRACE(std::string(write.begin(), write.end()));
            // A bell comes as a write of its own, with no opening CR and no closing move, so the
            // rules below do not apply to it.
            if (write != u"\a") {
                EXPECT_LE(write.size(), SafeWriter::longestWrite);
                EXPECT_EQ(write.find(u'\n'), std::u16string::npos);
                EXPECT_EQ(write.rfind(u'\r'), 0u) << "a CR other than the opening one";
                EXPECT_EQ(write.substr(0, 3), u"\r\x1b[");
                EXPECT_EQ(write.back(), u'H');
            }
            split.feed(write);
        }
    }
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(split.row(r), straight.row(r));
    }
    EXPECT_EQ(split.cursorRow(), straight.cursorRow());
    EXPECT_EQ(split.bells, straight.bells);
}

TEST(SafeWriter, ScreensMatchTheStreamAsATerminalShowsIt) {
    const std::string full(80, 'F');
    std::vector<std::string> scrolling = {"\033[0;37;40m\033[1;24r\033[H\033[2J"};
    for (int i = 1; i <= 30; ++i) scrolling.push_back("line " + std::to_string(i) + "\r\n");
    scrolling.push_back("Select: 12");
    struct Case {
        const char* name;
        std::vector<std::string> outputs;
    };
    const Case cases[] = {
        {"lines and a prompt", {"\033[1;24r\033[H\033[2J", "Title\r\n\r\n(01) Mira\r\n", "Select: "}},
        {"a full row, then its line end", {"\033[1;24r\033[H", full + "\r\n", "next"}},
        {"text past column 80 wraps", {"\033[1;24r\033[H", std::string(100, 'x'), "!"}},
        {"the region scrolls on row 24", scrolling},
        {"a long colour change mid-row", {"\033[1;24r\033[H", "ab\033[0;5;93;41mcd\033[0;37;40mef"}},
        {"an edit: cursor moves and rewrites", {"\033[1;24r\033[H", "Name: Mira", "\033[1;7Hxyz\033[1;10H"}},
        {"a bare LF and a bell", {"\033[1;24r\033[H", "ab\nc\ad"}},
        {"the reset at the end", {"\033[1;24r\033[5;3H", "x", "\0337\033[r\0338\033[0m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameScreen(c.outputs);
    }
}

TEST(SafeWriter, LineEndsBecomeMovesAndTheLastRowScrollsTheRegion) {
    SafeWriter writer;
    // The region comes first, because setting it sends the cursor home.
    writer.writes("\033[1;24r\033[24;1H");
    const std::vector<std::u16string> writes = writer.writes("end\r\nnext");
    std::u16string all;
    for (const auto& w : writes) all += w;
    EXPECT_NE(all.find(u"\x1b[S"), std::u16string::npos);
    EXPECT_EQ(all.find(u'\n'), std::u16string::npos);
    // The line end on row 24 scrolls instead of moving down, and the four letters of "next" end
    // before column 5.
    EXPECT_EQ(writer.cursor().row, 24);
    EXPECT_EQ(writer.cursor().column, 5);
}

TEST(SafeWriter, UnicodeTextIsUtf16) {
    SafeWriter writer;
    std::u16string all;
    for (const auto& w : writer.writes("\xe2\x96\xa0 \xc3\xa9\xf0\x9f\x98\x80")) all += w;
    EXPECT_NE(all.find(u"\u25a0 \u00e9\xd83d\xde00"), std::u16string::npos);
}

// The console's SGR for every DOS colour pair (as the console writes it)
// gives back the DOS attribute byte, the console API's attribute.
TEST(ConsoleAttributes, EverySgrOfTheConsoleIsItsDosAttribute) {
    // Indexed by DOS colour, giving the ANSI digit; red and blue swap their bits. Blinking 12 on 1
    // is "0;5;91;44" and has to give 0x9c.
    constexpr int ansiBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int blink = 0; blink <= 1; ++blink) {
        for (int fg = 0; fg < 16; ++fg) {
            for (int bg = 0; bg < 8; ++bg) {
                std::string sgr = "0;";
                if (blink) sgr += "5;";
                sgr += std::to_string((fg >= 8 ? 90 : 30) + ansiBase[fg & 7]) + ";" + std::to_string(40 + ansiBase[bg]);
                SCOPED_TRACE(sgr);
                // Starting from 0x1f shows that the leading 0 clears the intensity, which 30-37
                // alone would keep.
                EXPECT_EQ(attributeForSgr(sgr, 0x1f), (blink ? 0x80 : 0) | (bg << 4) | fg);
            }
        }
    }
}

TEST(ConsoleAttributes, OtherParametersChangeOnlyTheirPart) {
    struct Row {
        const char* sgr;
        std::uint16_t from;
        std::uint16_t to;
    };
    // In "34" from 0x4e, ANSI 4 is DOS 1 and the intensity bit 8 stays, so 0x49; "104" sets the
    // background to 1 with its bright bit, 9, so 0x07 becomes 0x97.
    const Row rows[] = {
        // 30-37 keep the intensity that 1 set, as a terminal keeps bold.
        {"0", 0x4e, 0x07},  {"", 0x4e, 0x07},   {"1", 0x41, 0x49},  {"22", 0x49, 0x41},  {"39", 0x4e, 0x47},
        {"49", 0x4e, 0x0e}, {"25", 0xc1, 0x41}, {"34", 0x4e, 0x49}, {"104", 0x07, 0x97}, {"37;44", 0x00, 0x17},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sgr);
        EXPECT_EQ(attributeForSgr(row.sgr, row.from), row.to);
    }
}

}  // namespace
}  // namespace marvane::host::win32
