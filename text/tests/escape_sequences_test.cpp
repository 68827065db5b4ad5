// The screen's events as a terminal and as plain output get them.
#include "text/escape_sequences.h"

#include <gtest/gtest.h>

#include <string>

namespace marvane::screen {
namespace {

TEST(EscapeSequences, EachEventAsATerminalGetsIt) {
    struct Row {
        const char* name;
        Event event;
        std::string terminal;
        std::string plain;
    } const rows[] = {
        {"text as it is", Text{"\xe2\x96\xa0 ab"}, "\xe2\x96\xa0 ab", "\xe2\x96\xa0 ab"},
        {"a line end", LineEnd{}, "\r\n", "\n"},
        {"the bell", Bell{}, "\a", "\a"},
        {"the plain echo's backspaces", Backspaces{3}, "\b\b\b", "\b\b\b"},
        {"a move", MoveTo{24, 80}, "\033[24;80H", ""},
        {"the text area's region", Region{1, 24}, "\033[1;24r", ""},
        {"the whole screen's region, the cursor kept", Region{0, 0, true}, "\0337\033[r\0338", ""},
        {"a clear", Clear{}, "\033[H\033[2J", ""},
        {"the terminal's own colours", SetColours{Colours{14, 1, true}}, "\033[0m", ""},
        {"grey on black", SetColours{Colours{7, 0}}, "\033[0;37;40m", ""},
        {"bright yellow on blue", SetColours{Colours{14, 1}}, "\033[0;93;44m", ""},
        {"blinking bright red on cyan", SetColours{Colours{28, 3}}, "\033[0;5;91;46m", ""},
        {"a bright background is drawn dark", SetColours{Colours{0, 12}}, "\033[0;30;41m", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frame frame;
        frame.add(row.event);
        EXPECT_EQ(escapeSequences(frame), row.terminal);
        EXPECT_EQ(plainText(frame), row.plain);
    }
}

// Each DOS colour is one ANSI colour, the order's inverse gives it back, and
// the eight primaries land where ANSI has them.
TEST(EscapeSequences, TheColourOrderIsItsOwnInverse) {
    for (int dos = 0; dos < 8; ++dos) EXPECT_EQ(ansiColourOrder[ansiColourOrder[dos]], dos);
    EXPECT_EQ(ansiColourOrder[1], 4);  // blue
    EXPECT_EQ(ansiColourOrder[4], 1);  // red
    EXPECT_EQ(ansiColourOrder[6], 3);  // brown, ANSI's yellow
}

// The bytes a signal handler writes are the frames' own, the region's for
// each last row a terminal may have.
TEST(EscapeSequences, TheResetAndTheRegionAreTheirFrames) {
    EXPECT_EQ(escapeSequences(resetFrame()), resetSequence);
    for (const int bottom : {24, 20, 10, 9, 1, 100, 999}) {
        SCOPED_TRACE(bottom);
        char bytes[longestRegionSequence];
        const std::size_t length = regionSequence(bottom, bytes);
        EXPECT_EQ(std::string(bytes, length), escapeSequences(regionFrame(bottom)));
    }
    char bytes[longestRegionSequence];
    EXPECT_EQ(std::string(bytes, regionSequence(textRows, bytes)), escapeSequences(regionFrame()));
}

TEST(EscapeSequences, AFrameJoinsItsTextAndKeepsTheOrder) {
    Frame frame;
    frame.text("ab");
    frame.openText() += "c";
    frame.add(Text{"d"});
    frame.add(Backspaces{0});  // nothing
    frame.add(MoveTo{2, 3});
    frame.openText() += "e";
    frame.add(LineEnd{});
    ASSERT_EQ(frame.events().size(), 4u);
    EXPECT_EQ(escapeSequences(frame), "abcd\033[2;3He\r\n");
    EXPECT_EQ(plainText(frame), "abcde\n");
    frame.clear();
    EXPECT_TRUE(frame.empty());
}

}  // namespace
}  // namespace marvane::screen
