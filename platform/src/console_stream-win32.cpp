/*
 * Turns the console's byte stream into cursor-tracked events and draws them either as short
 * virtual-terminal writes or as console API calls. ConsoleOutput takes its lock, and draw feeds
 * the bytes to a StreamParser, which calls back into SafeWriter or ApiConsole for each event. The
 * parser outlives a call, so a sequence or character split between two writes is completed by the
 * next one. Each of the two paths has its own parser, and neither cursor model follows the other
 * when the mode is switched.
 */
#include "console_stream-win32.h"

#include <algorithm>

namespace marvane::host::win32 {

namespace {

// Rows and columns count from 1: position(5, 12) is ESC[5;12H, seven units. SafeWriter::add relies
// on this length.
std::u16string position(int row, int column) {
    std::u16string s(1, u'\x1b');
    s += u'[';
    for (char c : std::to_string(row)) s += static_cast<char16_t>(c);
    s += u';';
    for (char c : std::to_string(column)) s += static_cast<char16_t>(c);
    s += u'H';
    return s;
}

std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// An empty field counts as 0, and there is at least one result: "0;5" gives {0, 5}, ";5" gives {0,
// 5} too, and "" gives {0}, which makes ESC[m a reset.
std::vector<int> numbers(std::string_view parameters) {
    std::vector<int> result;
    int value = 0;
    bool any = false;
    for (char c : parameters) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            result.push_back(any ? value : 0);
            value = 0;
            any = false;
        }
    }
    result.push_back(any ? value : 0);
    return result;
}

int clamp(int value, int low, int high) { return std::max(low, std::min(high, value)); }

}  // namespace

// Two bytes of introducer and one final byte are cut off: ESC[0;5m has six bytes, so three remain,
// "0;5". The result points into `raw` and must not outlive it.
std::string_view csiParameters(std::string_view raw) {
    if (raw.size() < 3 || raw[0] != '\x1b' || raw[1] != '[') return {};
    return raw.substr(2, raw.size() - 3);
}

// A two-byte sequence such as ESC 7 gives 0, so a switch on the result falls to its default.
char csiFinal(std::string_view raw) {
    if (raw.size() < 3 || raw[0] != '\x1b' || raw[1] != '[') return 0;
    return raw.back();
}

// ---------------------------------------------------------------- parser

void StreamParser::feed(std::string_view bytes, StreamEvents& events) {
    for (const char ch : bytes) {
        const auto byte = static_cast<unsigned char>(ch);
        // An open sequence takes every byte, control characters included, until it is finished or
        // dropped.
        if (!pending_.empty()) {
            pending_ += ch;
            // The '[' itself lies in the range of final bytes (0x40 to 0x7e), hence the test below
            // for more than two bytes; without it ESC[ would end at once.
            const bool csi = pending_.size() >= 2 && pending_[1] == '[';
            if (pending_.size() == 2 && !csi) {
                finishSequence(events);  // ESC 7, ESC 8, ...
            } else if (csi && pending_.size() > 2 && byte >= 0x40 && byte <= 0x7e) {
                finishSequence(events);
            } else if (pending_.size() > 32) {
                pending_.clear();  // not one of ours: dropped
            }
            continue;
        }
        if (utf8Need_ > 0) {
            if ((byte & 0xc0) == 0x80) {
                utf8_ += ch;
                if (--utf8Need_ == 0) {
                    // The lead byte's length bits are masked off, then each further byte adds six
                    // bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
                    char32_t code = static_cast<unsigned char>(utf8_[0]) & (utf8_.size() == 2   ? 0x1f
                                                                            : utf8_.size() == 3 ? 0x0f
                                                                                                : 0x07);
                    for (std::size_t i = 1; i < utf8_.size(); ++i)
                        code = (code << 6) | (static_cast<unsigned char>(utf8_[i]) & 0x3f);
                    utf8_.clear();
                    glyph(code, events);
                }
                continue;
            }
            // The character was cut short. One U+FFFD stands for it, and the present byte is then
            // read afresh below: C3 followed by 'A' shows U+FFFD and 'A'.
            utf8Need_ = 0;
            utf8_.clear();
            glyph(0xfffd, events);
        }
        switch (byte) {
        case 0x1b: pending_.assign(1, static_cast<char>(0x1b)); break;
        // Only the model moves and no event goes out; the next text event carries its own row and
        // column.
        case '\r': cursor_.column = 1; break;
        case '\n':
            // The host's text convention: a line feed starts the row too.
            cursor_.column = 1;
            lineFeed(events);
            break;
        case '\a': events.bell(); break;
        default:
            if (byte < 0x20 || byte == 0x7f) break;  // nothing else moves the cursor
            if (byte < 0x80) {
                glyph(byte, events);
            } else if (byte >= 0xc2 && byte <= 0xf4) {
                // C0, C1 and anything above F4 cannot begin valid UTF-8, so they end as U+FFFD
                // below, as does a continuation byte with no lead before it.
                utf8_ = std::string(1, ch);
                utf8Need_ = byte < 0xe0 ? 1 : byte < 0xf0 ? 2 : 3;
            } else {
                glyph(0xfffd, events);
            }
        }
    }
}

// On the region's last row the text scrolls and the cursor stays. Elsewhere the cursor goes down
// one row, except on row 25 below a shorter region, where nothing happens.
void StreamParser::lineFeed(StreamEvents& events) {
    if (cursor_.row == cursor_.bottom) {
        events.scrolled(cursor_);
    } else if (cursor_.row < rows) {
        ++cursor_.row;
    }
}

void StreamParser::glyph(char32_t code, StreamEvents& events) {
    std::u16string units;
    if (code >= 0x10000) {
        // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give the pair D83D DE00. The
        // pair is sent as one event and takes one column.
        code -= 0x10000;
        units += static_cast<char16_t>(0xd800 + (code >> 10));
        units += static_cast<char16_t>(0xdc00 + (code & 0x3ff));
    } else {
        units += static_cast<char16_t>(code);
    }
    // The wrap waits for the next character: the 80th leaves the column at 81, so a line end right
    // after it moves down one row, not two.
    if (cursor_.column > columns) {
        // A terminal's own wrap, for text that runs past the last column.
        cursor_.column = 1;
        lineFeed(events);
    }
    const int row = cursor_.row, column = cursor_.column;
    ++cursor_.column;
    events.text(units, row, column, cursor_);
}

void StreamParser::finishSequence(StreamEvents& events) {
    const std::string raw = std::move(pending_);
    // A moved-from string has no promised content, and feed takes an empty one to mean that no
    // sequence is open.
    pending_.clear();
    Cursor& c = cursor_;
    if (raw.size() == 2) {
        if (raw[1] == '7') {
            c.savedRow = c.row;
            c.savedColumn = c.column;
        } else if (raw[1] == '8') {
            c.row = c.savedRow;
            c.column = c.savedColumn;
        }
        events.sequence(raw, c);
        return;
    }
    const std::vector<int> n = numbers(csiParameters(raw));
    // A missing or zero parameter takes the fallback: ESC[;5H goes to row 1, column 5, and ESC[0A
    // still moves up one row.
    const auto arg = [&](std::size_t i, int fallback) { return i < n.size() && n[i] > 0 ? n[i] : fallback; };
    switch (csiFinal(raw)) {
    case 'H':
    case 'f':
        c.row = clamp(arg(0, 1), 1, rows);
        c.column = clamp(arg(1, 1), 1, columns);
        break;
    case 'r':
        c.top = clamp(arg(0, 1), 1, rows);
        // The lower bound is the new top, so the region is never upside down: ESC[10;3r gives rows
        // 10 to 10, and ESC[r the whole screen.
        c.bottom = clamp(arg(1, rows), c.top, rows);
        c.row = 1;
        c.column = 1;
        break;
    case 'A': c.row = clamp(c.row - arg(0, 1), 1, rows); break;
    case 'B': c.row = clamp(c.row + arg(0, 1), 1, rows); break;
    case 'C': c.column = clamp(c.column + arg(0, 1), 1, columns); break;
    case 'D': c.column = clamp(c.column - arg(0, 1), 1, columns); break;
    default: break;
    }
    // Sent for every final byte, known or not, so that colours and erases reach the sink too.
    events.sequence(raw, c);
}

// ---------------------------------------------------------------- writer

std::vector<std::u16string> SafeWriter::writes(std::string_view bytes) {
    done_.clear();
    start_ = parser_.cursor();
    current_.clear();
    parser_.feed(bytes, *this);
    // Nothing drawn is held back for the next call; only an unfinished sequence or character
    // stays, in the parser.
    close();
    return std::move(done_);
}

void SafeWriter::add(std::u16string_view piece, const Cursor& after) {
    // The finished length is reckoned before the piece is added: CR, opening move, pieces, closing
    // move. From row 1, column 1, 65 characters make 7 + 65 + 7 = 79 units; the 66th would make
    // 80, so it starts a new write.
    const std::size_t opening = 1 + position(start_.row, std::min(start_.column, 80)).size();
    const std::size_t closing = position(after.row, std::min(after.column, 80)).size();
    if (!current_.empty() && opening + current_.size() + piece.size() + closing > longestWrite) {
        close();
    }
    current_ += piece;
    last_ = after;
}

void SafeWriter::close() {
    if (current_.empty()) return;
    // Appended piece by piece: a literal + a string trips a false -Wrestrict
    // of g++ 12 at -O3.
    std::u16string write(1, u'\r');
    // Column 81 exists only in the model, so the moves name column 80 instead.
    write += position(start_.row, std::min(start_.column, 80));
    write += current_;
    write += position(last_.row, std::min(last_.column, 80));
    done_.push_back(std::move(write));
    current_.clear();
    start_ = last_;
    consoleRow_ = last_.row;
    consoleColumn_ = std::min(last_.column, 80);
}

void SafeWriter::text(std::u16string_view units, int row, int column, const Cursor& after) {
    // A new write opens at the character's place; within one, the console's
    // cursor follows the text, and any other place needs a move of its own.
    std::u16string piece;
    if (current_.empty()) {
        start_.row = row;
        start_.column = column;
    } else if (row != consoleRow_ || column != consoleColumn_) {
        // For "AB", CR LF, "C" the console stands at row 1, column 3 when C is due at row 2,
        // column 1, so the piece becomes ESC[2;1H and C.
        piece = position(row, column);
    }
    piece += units;
    add(piece, after);
    // Set after add, which may close the write and set both fields itself. After column 80 this
    // gives 81, which matches no character's column, so a wrapped character brings its own move.
    consoleRow_ = row;
    consoleColumn_ = column + 1;
}

void SafeWriter::sequence(std::string_view raw, const Cursor& after) {
    add(widen(raw), after);
    consoleRow_ = after.row;
    consoleColumn_ = after.column;
}

// ESC[S leaves the console's cursor where it is, so consoleRow_ and consoleColumn_ stay as they
// are.
void SafeWriter::scrolled(const Cursor& after) { add(u"\x1b[S", after); }

void SafeWriter::bell() {
    // On its own, after the text so far.
    close();
    done_.push_back(u"\a");
}

// ---------------------------------------------------------------- console API

void writeUnits(HANDLE out, std::u16string_view units) {
    while (!units.empty()) {
        DWORD done = 0;
        // The console may take fewer units than offered, so the loop goes on with the rest; a
        // count of zero ends it, or it would never finish.
        if (!WriteConsoleW(out, units.data(), static_cast<DWORD>(units.size()), &done, nullptr) || done == 0) return;
        units.remove_prefix(done);
    }
}

ApiConsole::ApiConsole(HANDLE out) : out_(out) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    // If the query fails, the header's defaults stand: an 80 by 25 window at the buffer's origin,
    // attribute 0x07.
    if (GetConsoleScreenBufferInfo(out, &info)) {
        window_ = info.srWindow;
        bufferWidth_ = info.dwSize.X;
        attribute_ = info.wAttributes;
    }
}

void ApiConsole::text(std::u16string_view units, int row, int column, const Cursor&) {
    moveTo(row, column);
    writeUnits(out_, units);
}

void ApiConsole::sequence(std::string_view raw, const Cursor& after) {
    switch (csiFinal(raw)) {
    case 'm':
        // Kept here for later fills and scrolls, and set on the console for the text that follows.
        attribute_ = attributeForSgr(csiParameters(raw), attribute_);
        SetConsoleTextAttribute(out_, attribute_);
        break;
    case 'J':
        // Row by row: the buffer is as wide as it is, not 80 columns.
        for (SHORT y = window_.Top; y <= window_.Bottom; ++y) fill(COORD{0, y}, static_cast<DWORD>(bufferWidth_));
        break;
    case 'K':
        // Blanks from the cursor to column 80: 80 cells from column 1, one from column 80, none
        // from 81.
        fill(COORD{static_cast<SHORT>(window_.Left + after.column - 1),
                   static_cast<SHORT>(window_.Top + after.row - 1)},
             static_cast<DWORD>(StreamParser::columns - after.column + 1));
        break;
    default: break;
    }
    moveTo(after.row, std::min(after.column, StreamParser::columns));
}

void ApiConsole::scrolled(const Cursor& after) {
    const SHORT left = window_.Left, right = static_cast<SHORT>(window_.Left + StreamParser::columns - 1);
    // With the whole screen as region and the window at the top of the buffer, rows 1 to 24 (from
    // 0) move to row 0. The second rectangle clips the move to the region, and the freed last row
    // gets blanks in the current attribute.
    const SMALL_RECT area{left, static_cast<SHORT>(window_.Top + after.top), right,
                          static_cast<SHORT>(window_.Top + after.bottom - 1)};
    const SMALL_RECT region{left, static_cast<SHORT>(window_.Top + after.top - 1), right,
                            static_cast<SHORT>(window_.Top + after.bottom - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attribute_;
    ScrollConsoleScreenBufferW(out_, &area, &region, COORD{left, region.Top}, &blank);
}

void ApiConsole::bell() { writeUnits(out_, u"\a"); }

void ApiConsole::moveTo(int row, int column) {
    SetConsoleCursorPosition(out_, COORD{static_cast<SHORT>(window_.Left + column - 1),
                                         static_cast<SHORT>(window_.Top + row - 1)});
}

void ApiConsole::fill(COORD at, DWORD count) {
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', count, at, &done);
    FillConsoleOutputAttribute(out_, attribute_, count, at, &done);
}

// ---------------------------------------------------------------- output

void ConsoleOutput::useVirtualTerminal(bool on) {
    AcquireSRWLockExclusive(&lock_);
    virtualTerminal_ = on;
    ReleaseSRWLockExclusive(&lock_);
}

void ConsoleOutput::write(HANDLE out, std::string_view bytes) {
    AcquireSRWLockExclusive(&lock_);
    // Tested under the lock, so a write that waited while writeLast was drawing finds the flag set
    // and draws nothing.
    if (!ended_) draw(out, bytes);
    ReleaseSRWLockExclusive(&lock_);
}

void ConsoleOutput::writeLast(HANDLE out, std::string_view bytes) {
    AcquireSRWLockExclusive(&lock_);
    if (!ended_) draw(out, bytes);
    ended_ = true;
    ReleaseSRWLockExclusive(&lock_);
}

// The caller holds the lock. An SRW lock cannot be taken twice by one thread, so nothing called
// from here may take it again.
void ConsoleOutput::draw(HANDLE out, std::string_view bytes) {
    if (virtualTerminal_) {
        for (const std::u16string& write : safeWriter_.writes(bytes)) writeUnits(out, write);
    } else {
        // Made anew for each call, so the window's place and the colour are read back from the
        // console; the cursor lives on in apiParser_.
        ApiConsole api(out);
        apiParser_.feed(bytes, api);
    }
}

// ---------------------------------------------------------------- attributes

std::uint16_t attributeForSgr(std::string_view parameters, std::uint16_t current) {
    // ANSI's colour order (red, green, yellow, blue...) against the
    // attribute's (blue, green, cyan, red...): the table is its own inverse.
    static constexpr std::uint16_t dosColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    // Parameters apply from left to right: "0;5;94;41" goes 0x07, 0x87, 0x89, 0xC9.
    std::uint16_t a = current;
    for (const int p : numbers(parameters)) {
        // 1 and 90 to 97 share bit 3, which 30 to 37 keep: "1;31" on 0x07 gives 0x0F, then 0x0C. 5
        // and 100 to 107 share bit 7, which 40 to 47 and 49 keep.
        if (p == 0) a = 0x07;
        else if (p == 1) a |= 0x08;
        else if (p == 5) a |= 0x80;
        else if (p == 22) a &= static_cast<std::uint16_t>(~0x08);
        else if (p == 25) a &= static_cast<std::uint16_t>(~0x80);
        else if (p >= 30 && p <= 37) a = static_cast<std::uint16_t>((a & 0xf8) | dosColour[p - 30]);
        else if (p == 39) a = static_cast<std::uint16_t>((a & 0xf0) | 0x07);
        else if (p >= 40 && p <= 47) a = static_cast<std::uint16_t>((a & 0x8f) | (dosColour[p - 40] << 4));
        else if (p == 49) a &= 0x8f;
        else if (p >= 90 && p <= 97) a = static_cast<std::uint16_t>((a & 0xf0) | 0x08 | dosColour[p - 90]);
        else if (p >= 100 && p <= 107) a = static_cast<std::uint16_t>((a & 0x0f) | 0x80 | (dosColour[p - 100] << 4));
    }
    return a;
}

}  // namespace marvane::host::win32
