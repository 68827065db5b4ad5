// What the terminal's terminfo entry says it can do: erases that keep the
// current background or not ("bce"), and cursor addressing of the program's
// ESC [ ... H form or another. libvterm erases with the pen's background
// whatever TERM says, so the rows here read the raw bytes the program wrote.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/harness/pty_screen.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// Ten users and three replies of two fields: each "Redo from start" takes
// three rows, so the text area scrolls.
void writeTenUsers(const ScopedTempDir& dir) {
    std::string roster;
    for (int k = 1; k <= 10; ++k) roster += "User " + std::to_string(k) + "\r\n" + std::to_string(k) + "\r\n";
    writeFile(dir / "MARVANE.DAT", roster);
}

std::string runMenu(const ScopedTempDir& dir, const std::string& term) {
    PtyOptions o;
    o.directory = dir.path();
    o.environment["TERM"] = term;
    PtyScreen pty(o);
    EXPECT_TRUE(pty.waitForText("Select The User Number"));
    for (int i = 0; i < 4; ++i) {
        pty.send("1,2\r");
        EXPECT_TRUE(pty.waitFor(
            [&, i] {
                std::size_t n = 0, at = 0;
                while ((at = pty.output().find("Redo from start", at)) != std::string::npos) ++n, ++at;
                return n == std::size_t(i + 1);
            },
            "Redo from start"));
    }
    pty.send("\r");
    EXPECT_TRUE(pty.waitForExit());
    return pty.output();
}

// An erase of the display, of a line or of characters, in any form.
const std::regex erase("\x1b\\[[0-9;]*[JKX]");

TEST(TerminalKinds, WithoutBackgroundEraseBlanksAreWrittenInsteadOfErases) {
    ScopedTempDir dir;
    writeTenUsers(dir);
    // The control: xterm's entry has bce, and the screen is erased.
    const std::string xterm = runMenu(dir, "xterm-256color");
    EXPECT_TRUE(std::regex_search(xterm, erase));
    for (const char* term : {"screen", "tmux", "vt100"}) {
        SCOPED_TRACE(term);
        const std::string out = runMenu(dir, term);
        EXPECT_FALSE(std::regex_search(out, erase));
        // The cleared screen: each of its rows written with blanks.
        EXPECT_NE(out.find("\x1b[1;24r\x1b[1;1H" + std::string(80, ' ') + "\x1b[2;1H"), std::string::npos);
        // The row each scroll brings in: blanks over it in the colours of
        // the moment, the cursor back at its start.
        EXPECT_NE(out.find("\n" + std::string(80, ' ') + "\x1b[24;1HRedo from start"), std::string::npos);
    }
}

TEST(TerminalKinds, CursorAddressingOfAnotherFormGetsPlainOutput) {
    ScopedTempDir dir;
    writeTenUsers(dir);
    PtyOptions o;
    o.directory = dir.path();
    o.environment["TERM"] = "vt52";
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText("Select The User Number To Login As (ENTER=Quit): "));
    // Keys still come raw: a character, Backspace and Enter.
    pty.send("7\x7f\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.output().find('\x1b'), std::string::npos) << "an escape sequence went to a VT52";
    EXPECT_NE(pty.output().find("(10) User 10"), std::string::npos);
    EXPECT_EQ(pty.exitStatus(), 0);
}

TEST(TerminalKinds, ATermWithoutAnEntryKeepsTheAnsiOutput) {
    ScopedTempDir dir;
    writeTenUsers(dir);
    PtyOptions o;
    o.directory = dir.path();
    o.environment["TERM"] = "no-such-terminal-anywhere";
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText("Select The User Number"));
    EXPECT_TRUE(pty.rowIs(4, {{"(", 2}, {"01", 10}, {") ", 2}, {"User 1", 10}}));
    pty.send("\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_NE(pty.output().find("\x1b[1;24r\x1b[H\x1b[2J"), std::string::npos);
}

}  // namespace
}  // namespace marvane
