// The writes of a console in virtual-terminal mode, from the screen's
// events: the same screen as the events' escape sequences draw, in writes
// that keep wine's rules.
#include "console_vt_writer-win32.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screen_frames.h"
#include "text/escape_sequences.h"

namespace marvane::host::win32 {
namespace {

// A small VT screen of 80x25 cells: text with the pending wrap of a real
// terminal, CR, LF (as CR LF, the host's convention), CUP, the scrolling
// region, SU (ESC[S) inside it. What the console shows for either stream.
class Screen {
public:
    // The cells start as zero units, while scrollUp() blanks rows with spaces. Filling with spaces
    // here makes an untouched row equal to a scrolled-in one when rows are compared.
    Screen() {
        for (auto& row : cells_) row.fill(u' ');
    }

    // The cursor, region and pending wrap carry over from one call to the next, but an unfinished
    // escape sequence does not: each sequence must lie whole within one call.
    void feed(std::u16string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char16_t c = s[i];
            if (c == u'\x1b' && i + 1 < s.size() && (s[i + 1] == u'7' || s[i + 1] == u'8')) {
                if (s[i + 1] == u'7') {
                    savedRow_ = row_;
                    savedColumn_ = column_;
                } else {
                    row_ = savedRow_;
                    column_ = savedColumn_;
                }
                // Saving also drops the pending wrap. After a full row the column is still 80, so
                // the next character overwrites that cell instead of wrapping.
                pending_ = false;
                ++i;
            } else if (c == u'\x1b' && i + 1 < s.size() && s[i + 1] == u'[') {
                // Parameters run up to the first byte in 0x40 to 0x7e, the final one. For
                // ESC[24;1H, params is "24;1" and s[j] is 'H'; i then rests on the 'H' and the
                // loop steps past it.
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
                // The wrap waits for the next character. 80 characters and a line end therefore
                // move down one row, not two; 100 characters put 80 on the first row and 20 on the
                // next, leaving the cursor in column 21.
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
    // Only the region's bottom row scrolls. Below the region the cursor steps down as far as row
    // 25 and then stays there.
    void down() {
        if (row_ == bottom_) scrollUp();
        else if (row_ < 25) ++row_;
    }
    void scrollUp() {
        // Rows count from 1 and the array from 0, so index r is the row below row r. With the
        // region 1 to 24, row 25 is never touched.
        for (int r = top_; r < bottom_; ++r)
            cells_[static_cast<std::size_t>(r - 1)] = cells_[static_cast<std::size_t>(r)];
        cells_[static_cast<std::size_t>(bottom_ - 1)].fill(u' ');
    }
    // A missing parameter reads as 0, which 'H' and 'r' turn into their defaults. A third
    // parameter is ignored, since stoi stops at the next semicolon.
    void csi(const std::string& params, char final) {
        int a = 0, b = 0;
        const std::size_t semi = params.find(';');
        if (!params.empty()) a = std::stoi(params.substr(0, semi));
        if (semi != std::string::npos) b = std::stoi(params.substr(semi + 1));
        // This holds for every sequence, a colour change too.
        pending_ = false;
        switch (final) {
        case 'H':
            row_ = a ? a : 1;
            column_ = b ? b : 1;
            break;
        case 'r':
            top_ = a ? a : 1;
            bottom_ = b ? b : 25;
            // Setting the region homes the cursor, so a stream that means to keep the cursor must
            // put it back afterwards.
            row_ = 1;
            column_ = 1;
            break;
        // One row, whatever the count; the cursor stays where it is.
        case 'S': scrollUp(); break;
        default: break;  // colours, erase: not looked at here
        }
    }

    std::array<std::array<char16_t, 80>, 25> cells_{};
    int row_ = 1, column_ = 1, top_ = 1, bottom_ = 25, savedRow_ = 1, savedColumn_ = 1;
    bool pending_ = false;
};

// Widens byte by byte without decoding UTF-8, so the frames compared here must hold ASCII text
// only.
std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

using screen::Clear;
using screen::Colours;
using screen::LineEnd;
using screen::MoveTo;
using screen::Region;
using screen::SetColours;
using screen::Text;
using testing::frameOf;

// The frames' escape sequences, straight, and the writer's writes give the
// same screen; and every write keeps the rules that make wine show it right.
void expectSameScreen(const std::vector<screen::Frame>& frames) {
    Screen straight, split;
    // One writer serves all the frames, because it keeps its own cursor between them.
    VtWriter writer;
    for (const screen::Frame& frame : frames) {
        straight.feed(ascii(screen::escapeSequences(frame)));
        for (const std::u16string& write : writer.writes(frame)) {
            SCOPED_TRACE(std::string(write.begin(), write.end()));
            // A bell comes as a write of its own and is exempt from the rules below.
            if (write != u"\a") {
                EXPECT_LE(write.size(), VtWriter::longestWrite);
                EXPECT_EQ(write.find(u'\n'), std::u16string::npos);
                // The last CR being at index 0 proves both that the write opens with one and that
                // it holds no other.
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

TEST(VtWriter, ScreensMatchTheEscapeSequencesAsATerminalShowsThem) {
    const std::string full(80, 'F');
    const screen::Frame start = frameOf(Region{1, 24}, MoveTo{1, 1});
    std::vector<screen::Frame> scrolling = {frameOf(SetColours{Colours{7, 0}}, Region{1, 24}, Clear{})};
    for (int i = 1; i <= 30; ++i) scrolling.push_back(frameOf(Text{"line " + std::to_string(i)}, LineEnd{}));
    scrolling.push_back(frameOf(Text{"Select: 12"}));
    struct Case {
        const char* name;
        std::vector<screen::Frame> frames;
    };
    const Case cases[] = {
        {"lines and a prompt",
         {frameOf(Region{1, 24}, Clear{}), frameOf(Text{"Title"}, LineEnd{}, LineEnd{}, Text{"(01) Mira"}, LineEnd{}),
          frameOf(Text{"Select: "})}},
        {"a full row, then its line end", {start, frameOf(Text{full}, LineEnd{}), frameOf(Text{"next"})}},
        {"text past column 80 wraps", {start, frameOf(Text{std::string(100, 'x')}), frameOf(Text{"!"})}},
        {"the region scrolls on row 24", scrolling},
        {"a long colour change mid-row",
         {start, frameOf(Text{"ab"}, SetColours{Colours{30, 4}}, Text{"cd"}, SetColours{Colours{7, 0}}, Text{"ef"})}},
        {"an edit: cursor moves and rewrites",
         {start, frameOf(Text{"Name: Mira"}), frameOf(MoveTo{1, 7}, Text{"xyz"}, MoveTo{1, 10})}},
        {"a line end and a bell", {start, frameOf(Text{"ab"}, LineEnd{}, Text{"c"}, screen::Bell{}, Text{"d"})}},
        {"the reset at the end", {frameOf(Region{1, 24}, MoveTo{5, 3}), frameOf(Text{"x"}), screen::resetFrame()}},
        {"the region again, the cursor kept",
         {frameOf(Region{1, 24}, MoveTo{7, 9}), screen::regionFrame(), frameOf(Text{"y"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameScreen(c.frames);
    }
}

TEST(VtWriter, LineEndsBecomeMovesAndTheLastRowScrollsTheRegion) {
    VtWriter writer;
    // These writes are dropped; the call only brings the writer's cursor to the region's last row.
    writer.writes(frameOf(Region{1, 24}, MoveTo{24, 1}));
    const std::vector<std::u16string> writes = writer.writes(frameOf(Text{"end"}, LineEnd{}, Text{"next"}));
    // Joined, so that the test does not depend on where the writer splits.
    std::u16string all;
    for (const auto& w : writes) all += w;
    EXPECT_NE(all.find(u"\x1b[S"), std::u16string::npos);
    EXPECT_EQ(all.find(u'\n'), std::u16string::npos);
    EXPECT_EQ(writer.cursor().row, 24);
    // The scroll leaves the row at 24, and "next" fills columns 1 to 4.
    EXPECT_EQ(writer.cursor().column, 5);
}

// Each character one or two units; a broken one, and a control byte that
// no text should hold, change no more than one cell and nothing else.
TEST(VtWriter, UnicodeTextIsUtf16) {
    VtWriter writer;
    std::u16string all;
    // The literal is split before the 'a' because \x96 would otherwise take it as another hex
    // digit.
    for (const auto& w : writer.writes(frameOf(Text{"\xe2\x96\xa0 \xc3\xa9\xf0\x9f\x98\x80\xe2\x96"
                                                    "a\x01z"})))
        all += w;
    EXPECT_NE(all.find(u"\u25a0 \u00e9\xd83d\xde00\ufffdaz"), std::u16string::npos);
    // Seven characters are shown: the surrogate pair counts as one column, the cut-off sequence as
    // one replacement character, and the control byte as none.
    EXPECT_EQ(writer.cursor().column, 8);
}

}  // namespace
}  // namespace marvane::host::win32
