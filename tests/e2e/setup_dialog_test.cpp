// The setup dialog on the terminal: its screens cell by cell, all in 7 on 0,
// and the roster file it leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// Runs the program in a pseudo-terminal in a temporary directory, types names into the setup
// dialog, then checks screen rows, exit status and the bytes of MARVANE.DAT. The tests share one
// path: options() points the run at the directory, answer() feeds replies prompt by prompt, and
// after waitForExit() the roster is read back. GoogleTest builds a new fixture per test, but the
// table rows inside a test share its directory, so those loops delete the roster before each run.
class SetupScreen : public ::testing::Test {
protected:
    // Must stay declared before roster, whose initializer uses it.
    ScopedTempDir dir;
    std::string roster = dir / "MARVANE.DAT";

    PtyOptions options() {
        PtyOptions o;
        o.directory = dir.path();
        return o;
    }

    // Types each reply at its prompt, waiting for the prompt on its row.
    ::testing::AssertionResult answer(PtyScreen& pty, const std::vector<std::string>& replies) {
        for (std::size_t i = 0; i < replies.size(); ++i) {
            // The header takes rows 1 to 3, so reply 0 belongs on row 4 and reply 9 on row 13. The
            // count restarts at row 4 on every call, so call this once per run, at the first
            // prompt.
            const int row = 4 + static_cast<int>(i);
            if (auto asked = pty.waitForRow(row, namePrompt); !asked) return asked;
            if (auto cursor = pty.waitForCursor(row, static_cast<int>(namePrompt.size()) + 1); !cursor) return cursor;
            pty.send(replies[i] + "\r");
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SetupScreen, NoNamesIsConfigInvalidAndLeavesAnEmptyRoster) {
    {
        // The block destroys this terminal before the second run starts in the same directory.
        PtyScreen pty(options());
        ASSERT_TRUE(answer(pty, {""}));
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 1);
        EXPECT_TRUE(rowsAre(pty, 1,
                            {plain(setupHeader()[0]),
                             {},
                             plain(setupHeader()[2]),
                             plain(namePrompt),
                             plain("Config Invalid, Exiting..")}));
        EXPECT_TRUE(blankFrom(pty, 6));
        ASSERT_TRUE(fileExists(roster));
        EXPECT_EQ(readFile(roster), "");
    }
    // The empty file brings the next run back to the dialog.
    PtyScreen again(options());
    ASSERT_TRUE(again.waitForRow(4, namePrompt));
    EXPECT_TRUE(again.rowIs(1, plain(setupHeader()[0])));
    // Checked once the prompt is up: by then the run has already removed the empty file.
    EXPECT_FALSE(fileExists(roster));
}

TEST_F(SetupScreen, SavesTheNamesAsTyped) {
    struct Row {
        const char* name;
        std::vector<std::string> names;
    } rows[] = {
        {"one name", {"Alice"}},
        {"two names", {"A", "B"}},
        {"blanks, commas and quotes kept", {"  ", " Smith, \"J\" ", "x"}},
        {"nine names", {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9"}},
        {"ten names, no eleventh prompt", {"N1", "N2", "N3", "N4", "N5", "N6", "N7", "N8", "N9", "Number Ten"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A roster left by the previous row would bring up the login menu instead of the dialog.
        std::remove(roster.c_str());
        const int count = static_cast<int>(row.names.size());
        std::vector<std::string> replies = row.names;
        // After a tenth name the program stops asking, so an eleventh reply would fail in
        // answer(), waiting on row 14.
        if (count < 10) replies.push_back("");  // the blank line that ends the list

        PtyScreen pty(options());
        ASSERT_TRUE(answer(pty, replies));
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);

        std::vector<std::vector<Span>> screen = {plain(setupHeader()[0]), {}, plain(setupHeader()[2])};
        for (const std::string& reply : replies) screen.push_back(plain(std::string(namePrompt) + reply));
        // One name gives 3 header rows, 2 prompts, this blank row and the message: 7 rows, so the
        // screen must be blank from row 8.
        screen.push_back({});
        screen.push_back(plain("Setup Saved. Please Read The Documentation For Further Setup Notes"));
        EXPECT_TRUE(rowsAre(pty, 1, screen));
        EXPECT_TRUE(blankFrom(pty, static_cast<int>(screen.size()) + 1));

        ASSERT_TRUE(fileExists(roster));
        EXPECT_EQ(readFile(roster), rosterBytes(row.names));
    }
}

// Spells the bytes out instead of calling rosterBytes(), so an error shared by that helper and the
// program still shows.
TEST_F(SetupScreen, WritesExactlyTheProgramsFormat) {
    PtyScreen pty(options());
    ASSERT_TRUE(answer(pty, {"A", "B", ""}));
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(readFile(roster), "A\r\n1\r\nB\r\n2\r\n");
}

TEST_F(SetupScreen, TypedTextIsStoredInCodePage437) {
    struct Row {
        const char* name;
        std::string typed;  // as the terminal sends it
        std::string shown;  // on the prompt row after the prompt
        // One byte per character: the typed pair C3 A9 is stored as 82, the three bytes E2 96 A0
        // as FE.
        std::string stored;
    } rows[] = {
        {"accented letter", "\xC3\xA9", "é", "\x82"},
        {"several", "Zo\xC3\xAB Caf\xC3\xA9 \xE2\x96\xA0", "Zoë Café ■", "Zo\x89 Caf\x82 \xFE"},
        {"Backspace removes the character before the cursor", "Alx\x7Fice", "Alice", "Alice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        PtyScreen pty(options());
        ASSERT_TRUE(answer(pty, {row.typed}));
        // The second prompt shows that the first reply was accepted, so row 4 is final when
        // compared. The closing Enter is sent directly because answer() would look at row 4 again.
        ASSERT_TRUE(pty.waitForRow(5, namePrompt));
        EXPECT_TRUE(pty.rowIs(4, plain(std::string(namePrompt) + row.shown)));
        pty.send("\r");
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
        EXPECT_EQ(readFile(roster), row.stored + "\r\n1\r\n");
    }
}

}  // namespace
}  // namespace marvane
