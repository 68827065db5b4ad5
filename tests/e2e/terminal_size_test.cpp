// Terminals that are not 80x25: the program writes the DOS screen's rows,
// the terminal scrolling what does not fit, and a terminal narrower than 80
// columns gets each row wrapped again at its width. The reply being edited
// must read on the screen exactly as it is held, wherever it has got to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

const std::string namePrompt = "Enter Users Name: ";

// 100 characters, each place told apart.
std::string longName(char first) {
    std::string s;
    for (int i = 0; i < 100; ++i) s += static_cast<char>(first + i % 26);
    return s;
}

// The rows a text written from column 1 takes on a terminal `width` wide:
// the DOS rows of 80, each wrapped again at the width.
std::vector<std::string> rowsOf(const std::string& text, int width) {
    std::vector<std::string> rows;
    for (std::size_t dos = 0; dos < text.size(); dos += 80) {
        const std::string row = text.substr(dos, 80);
        for (std::size_t at = 0; at < row.size(); at += static_cast<std::size_t>(width))
            rows.push_back(row.substr(at, static_cast<std::size_t>(width)));
    }
    return rows;
}

// The text's rows end on the cursor's row, the cursor just after them.
::testing::AssertionResult showsAtCursor(PtyScreen& pty, const std::string& text) {
    const std::vector<std::string> rows = rowsOf(text, std::min(80, pty.screenColumns()));
    const int last = pty.cursorRow();
    const int first = last - static_cast<int>(rows.size()) + 1;
    if (first < 1)
        return ::testing::AssertionFailure() << "the text needs more rows than the screen has\n" << pty.dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (pty.rowText(first + static_cast<int>(i)) != rows[i])
            return ::testing::AssertionFailure()
                   << "row " << first + static_cast<int>(i) << " reads \"" << pty.rowText(first + static_cast<int>(i))
                   << "\", not \"" << rows[i] << "\"\n"
                   << pty.dump();
    }
    for (int row = last + 1; row <= pty.screenRows(); ++row)
        if (!pty.rowText(row).empty())
            return ::testing::AssertionFailure() << "row " << row << " below the reply is not blank\n" << pty.dump();
    if (pty.cursorColumn() != static_cast<int>(rows.back().size()) + 1)
        return ::testing::AssertionFailure() << "the cursor is at column " << pty.cursorColumn() << "\n" << pty.dump();
    return ::testing::AssertionSuccess();
}

struct SizeRow {
    const char* name;
    int rows;
    int columns;
};

void PrintTo(const SizeRow& row, std::ostream* out) { *out << row.name; }

class TerminalSize : public ::testing::TestWithParam<SizeRow> {};

// Nine long names fill more rows than any of the sizes has, so the tenth is
// edited where the terminal has scrolled further than the DOS screen: Home,
// a character, End and Backspace redraw it, across its wraps.
TEST_P(TerminalSize, TheEditedReplyReadsAsItIsHeld) {
    const SizeRow& size = GetParam();
    ScopedTempDir dir;
    PtyOptions o;
    o.directory = dir.path();
    o.rows = size.rows;
    o.columns = size.columns;
    PtyScreen pty(o);
    std::string roster;
    for (int k = 1; k <= 9; ++k) {
        if (k == 1) {
            ASSERT_TRUE(pty.waitForCursor(4, 19));
        }
        const std::string name = longName(static_cast<char>('A' + k));
        pty.send(name + "\r");
        roster += name + "\r\n" + std::to_string(k) + "\r\n";
        ASSERT_TRUE(pty.waitFor(
            [&] {
                std::size_t prompts = 0;
                for (std::size_t at = 0; (at = pty.output().find(namePrompt, at)) != std::string::npos; ++at) ++prompts;
                return prompts == static_cast<std::size_t>(k + 1) && pty.cursorColumn() == 19;
            },
            "the prompt after name " + std::to_string(k)));
    }
    const std::string name = longName('0');
    pty.send(name);
    ASSERT_TRUE(pty.waitFor([&] { return showsAtCursor(pty, namePrompt + name); }, "the tenth name"));
    pty.send("\x1b[HX");
    ASSERT_TRUE(pty.waitFor([&] { return pty.rowText(pty.cursorRow()).find(namePrompt + "X0") == 0; }, "Home, X"));
    pty.send("\x1b[F\x7f");
    const std::string edited = "X" + name.substr(0, 99);
    ASSERT_TRUE(pty.waitFor([&] { return showsAtCursor(pty, namePrompt + edited); }, "End, Backspace"));
    EXPECT_TRUE(showsAtCursor(pty, namePrompt + edited));
    pty.send("\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(readFile(dir / "MARVANE.DAT"), roster + edited + "\r\n10\r\n");
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSize,
                         ::testing::Values(SizeRow{"80x25", 25, 80}, SizeRow{"80x24", 24, 80}, SizeRow{"80x20", 20, 80},
                                           SizeRow{"50x25", 25, 50}),
                         [](const ::testing::TestParamInfo<SizeRow>& info) {
                             return std::string("Size") + info.param.name;
                         });

// A window made narrower, then wider again, while a reply is typed: the
// reply is drawn again from where its row starts, and typing goes on.
TEST(TerminalResize, DuringAPromptTheReplyIsDrawnAgain) {
    ScopedTempDir dir;
    PtyOptions o;
    o.directory = dir.path();
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForCursor(4, 19));
    const std::string name = longName('a');
    pty.send(name);
    ASSERT_TRUE(pty.waitFor([&] { return showsAtCursor(pty, namePrompt + name); }, "the name"));
    pty.resize(25, 50);
    ASSERT_TRUE(pty.waitFor([&] { return showsAtCursor(pty, namePrompt + name); }, "the name at 50 columns"));
    EXPECT_EQ(pty.rowText(4), (namePrompt + name).substr(0, 50));
    pty.send("\x1b[D\x1b[D\x1b[DZ");
    const std::string edited = name.substr(0, 97) + "Z" + name.substr(97);
    ASSERT_TRUE(pty.waitFor([&] { return pty.output().find("Z") != std::string::npos && pty.cursorRow() == 6; }, "Z"));
    pty.send("\x1b[F");
    ASSERT_TRUE(pty.waitFor([&] { return showsAtCursor(pty, namePrompt + edited); }, "the edit at 50 columns"));
    pty.resize(25, 80);
    ASSERT_TRUE(pty.waitFor([&] { return showsAtCursor(pty, namePrompt + edited); }, "the name at 80 columns again"));
    EXPECT_EQ(pty.rowText(4), (namePrompt + edited).substr(0, 80));
    pty.send("\r\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(readFile(dir / "MARVANE.DAT"), edited + "\r\n1\r\n");
}

}  // namespace
}  // namespace marvane
