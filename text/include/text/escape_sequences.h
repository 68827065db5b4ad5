// The screen's events as bytes: the escape sequences of an ANSI terminal
// (SGR colours, absolute cursor moves, the scrolling region, erase), or the
// plain text of redirected output and dumb terminals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "text/screen.h"

namespace marvane::screen {

// DOS's colour order (blue, green, cyan, red...) against ANSI's (red,
// green, yellow, blue...); the table is its own inverse.
constexpr int ansiColourOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// "ESC[0;...m" for the colours: blink as 5, a bright foreground as 90-97,
// the background as 40-47; the terminal's own colours are ESC[0m.
inline std::string sgr(const Colours& c) {
    if (c.terminalOwn) return "\033[0m";
    const int fg = c.foreground & 15;
    std::string s = "\033[0;";
    if (c.foreground >= 16) s += "5;";
    s += std::to_string((fg >= 8 ? 90 : 30) + ansiColourOrder[fg & 7]);
    s += ';';
    s += std::to_string(40 + ansiColourOrder[c.background & 7]);
    s += 'm';
    return s;
}

// "ESC[row;columnH".
inline std::string cursorMove(int row, int column) {
    std::string s = "\033[";
    s += std::to_string(row);
    s += ';';
    s += std::to_string(column);
    s += 'H';
    return s;
}

// The sequence of one event (a text event is its bytes).
inline std::string escapeSequence(const Event& event) {
    struct Writer {
        std::string operator()(const Text& t) const { return t.bytes; }
        std::string operator()(const LineEnd&) const { return "\r\n"; }
        std::string operator()(const Bell&) const { return "\a"; }
        std::string operator()(const Backspaces& b) const { return std::string(b.count, '\b'); }
        std::string operator()(const MoveTo& m) const { return cursorMove(m.row, m.column); }
        std::string operator()(const SetColours& c) const { return sgr(c.colours); }
        std::string operator()(const Region& r) const {
            std::string s = r.keepCursor ? "\0337\033[" : "\033[";
            if (r.top != 0 || r.bottom != 0) {
                s += std::to_string(r.top);
                s += ';';
                s += std::to_string(r.bottom);
            }
            s += 'r';
            if (r.keepCursor) s += "\0338";
            return s;
        }
        std::string operator()(const Clear&) const { return "\033[H\033[2J"; }
    };
    return std::visit(Writer{}, event);
}

// A frame as a terminal that takes escape sequences draws it.
inline std::string escapeSequences(const Frame& frame) {
    std::string out;
    for (const Event& event : frame.events()) out += escapeSequence(event);
    return out;
}

// A frame as plain text: the text, LF line ends, the bell and the echo's
// backspaces; moves, colours, the region and clearing draw nothing.
inline std::string plainText(const Frame& frame) {
    std::string out;
    for (const Event& event : frame.events()) {
        if (const Text* t = std::get_if<Text>(&event)) out += t->bytes;
        else if (std::holds_alternative<LineEnd>(event)) out += '\n';
        else if (std::holds_alternative<Bell>(event)) out += '\a';
        else if (const Backspaces* b = std::get_if<Backspaces>(&event)) out.append(b->count, '\b');
    }
    return out;
}

// The reset and the region as bytes that a signal handler may write, since
// it may not build a string: escapeSequences(resetFrame()) and of
// regionFrame(bottom). Save the cursor, reset the scrolling region (which
// homes the cursor), put the cursor back, reset the colours.
inline constexpr char resetSequence[] = "\0337\033[r\0338\033[0m";

// After a stop: the scrolling region of rows 1 to `bottom` (1 to 999) again,
// without moving the cursor, put into `out` without allocating; its length.
inline constexpr std::size_t longestRegionSequence = 12;
inline std::size_t regionSequence(int bottom, char (&out)[longestRegionSequence]) {
    const int rows = bottom < 1 ? 1 : bottom > 999 ? 999 : bottom;
    std::size_t n = 0;
    for (const char c : {'\033', '7', '\033', '[', '1', ';'}) out[n++] = c;
    if (rows >= 100) out[n++] = static_cast<char>('0' + rows / 100);
    if (rows >= 10) out[n++] = static_cast<char>('0' + rows / 10 % 10);
    out[n++] = static_cast<char>('0' + rows % 10);
    for (const char c : {'r', '\033', '8'}) out[n++] = c;
    return n;
}

}  // namespace marvane::screen
