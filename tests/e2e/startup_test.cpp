// Start-up on the terminal: the screen is cleared over whatever was there,
// and the roster's presence test picks the mode and leaves the file as it
// should.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// Earlier content on every row, in colours of its own that are left set, and
// the cursor left at the bottom: the program's screen must show none of it.
constexpr const char* earlierContent =
    "printf '\\033[41;33m'; i=0; while [ $i -lt 30 ]; do printf 'junk junk junk %s\\r\\n' $i; i=$((i+1)); done;"
    " printf 'last junk'";

class StartUp : public ::testing::Test {
protected:
    ScopedTempDir dir;
    std::string roster = dir / "MARVANE.DAT";

    PtyOptions options() {
        PtyOptions o;
        o.directory = dir.path();
        o.environment["RA"] = dir.path();
        return o;
    }
};

TEST_F(StartUp, ClearsEarlierContentInEitherMode) {
    struct Row {
        const char* name;
        std::optional<std::string> roster;
        std::string_view prompt;
        std::vector<std::vector<Span>> screen;  // rows from 1
    } rows[] = {
        {"setup run",
         std::nullopt,
         namePrompt,
         {plain(setupHeader()[0]), {}, plain(setupHeader()[2]), plain(namePrompt)}},
        {"login run",
         rosterBytes({"Alice"}),
         choicePrompt,
         {versionBanner(), copyrightBanner(), {}, menuLine(1, "Alice"), {}, plain(choicePrompt)}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.roster) writeFile(roster, *row.roster);
        PtyOptions o = options();
        o.before = earlierContent;
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForText(row.prompt));
        EXPECT_TRUE(rowsAre(pty, 1, row.screen));
        EXPECT_TRUE(blankFrom(pty, static_cast<int>(row.screen.size()) + 1));
        EXPECT_EQ(pty.cursorRow(), static_cast<int>(row.screen.size()));
        EXPECT_EQ(pty.cursorColumn(), static_cast<int>(row.prompt.size()) + 1);
        pty.send(ctrlC);
        EXPECT_TRUE(pty.answerKeyWait());
        std::remove(roster.c_str());
    }
}

TEST_F(StartUp, PresenceTestDecidesTheModeAndKeepsOnlyARosterWithContent) {
    struct Row {
        const char* name;
        std::optional<std::string> roster;  // nullopt: no file
        bool login;                         // else setup
    } rows[] = {
        {"no roster file", std::nullopt, false},
        {"zero bytes", "", false},
        {"Ctrl-Z alone", "\x1A", false},
        {"Ctrl-Z before content",
         "\x1A"
         "Alice\r\n1\r\n",
         false},
        {"one entry", "Alice\r\n1\r\n", true},
        {"content ending in Ctrl-Z", "Alice\r\n1\r\n\x1A", true},
        {"last line without line end", "Alice\r\n1", true},
        {"a zero byte first", std::string("\0Alice\r\n1\r\n", 10), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        if (row.roster) writeFile(roster, *row.roster);
        PtyScreen pty(options());
        if (row.login) {
            ASSERT_TRUE(pty.waitForText(choicePrompt));
            EXPECT_TRUE(pty.rowIs(1, versionBanner()));
            ASSERT_TRUE(fileExists(roster));
            EXPECT_EQ(readFile(roster), *row.roster);
            pty.send(enterKey);
            ASSERT_TRUE(pty.waitForExit());
            EXPECT_EQ(pty.exitStatus(), 0);
            ASSERT_TRUE(fileExists(roster));
            EXPECT_EQ(readFile(roster), *row.roster);
        } else {
            ASSERT_TRUE(pty.waitForText(namePrompt));
            EXPECT_TRUE(pty.rowIs(1, plain(setupHeader()[0])));
            // The test removed the file before the dialog asks.
            EXPECT_FALSE(fileExists(roster));
            pty.send(ctrlC);
            EXPECT_TRUE(pty.answerKeyWait());
            EXPECT_FALSE(fileExists(roster));
        }
    }
}

}  // namespace
}  // namespace marvane
