// The two ways a run stops short on the terminal: the fatal stop with its
// report and key wait, and a break (Ctrl-C) at a prompt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

class StopOnTerminal : public ::testing::Test {
protected:
    ScopedTempDir dir;
    std::string roster = dir / "MARVANE.DAT";
    std::string bbs = dir / "bbs";
    std::string bbsRan = dir / "bbs-ran";

    void SetUp() override { ::mkdir(bbs.c_str(), 0755); }

    PtyOptions options() {
        PtyOptions o;
        o.directory = dir.path();
        o.environment["RA"] = bbs;
        o.arguments = {"touch", bbsRan};
        return o;
    }
};

TEST_F(StopOnTerminal, ReadOnlyRosterIsAFatalStopThatWaitsForAKey) {
    const std::string content = rosterBytes({"Alice"});
    writeFile(roster, content);
    ::chmod(roster.c_str(), 0444);
    PtyScreen pty(options());

    ASSERT_TRUE(pty.waitForText(keyWait));
    // Screen cleared, then: line end, the report, line end; line end and the
    // key wait.
    EXPECT_TRUE(pty.rowIs(1, {}));
    EXPECT_TRUE(isFatalReport(pty.rowText(2), "Path/File access error")) << pty.dump();
    EXPECT_TRUE(pty.rowIs(2, plain(pty.rowText(2))));
    EXPECT_TRUE(pty.rowIs(3, {}));
    EXPECT_TRUE(pty.rowIs(4, plain(keyWait)));
    EXPECT_TRUE(blankFrom(pty, 5));

    ASSERT_TRUE(pty.answerKeyWait());
    EXPECT_EQ(pty.exitStatus(), 1);
    // The key is not echoed, and nothing else comes after the wait.
    EXPECT_FALSE(pty.contains("q")) << pty.dump();
    EXPECT_TRUE(pty.rowIs(4, plain(keyWait)));
    EXPECT_TRUE(blankFrom(pty, 5));
    EXPECT_EQ(readFile(roster), content);
    EXPECT_FALSE(fileExists(bbsRan));
}

TEST_F(StopOnTerminal, BreakAtAPromptEndsTheRunAfterTheTypedText) {
    struct Row {
        const char* name;
        std::optional<std::string> roster;  // nullopt: a setup run
        std::string_view prompt;
        int promptRow;
    } rows[] = {
        {"setup dialog", std::nullopt, namePrompt, 4},
        {"login menu", rosterBytes({"Alice"}), choicePrompt, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        if (row.roster) {
            writeFile(roster, *row.roster);
            writeFile(dir / "01.DAT", "template");
            writeFile(dir / "AB.DAT", "template");
        }
        PtyScreen pty(options());
        ASSERT_TRUE(pty.waitForText(row.prompt));
        pty.send("ab");
        ASSERT_TRUE(pty.waitForText(std::string(row.prompt) + "ab"));
        pty.send(ctrlC);

        // The break and the key wait are two writes: wait for the second.
        ASSERT_TRUE(pty.waitForText(keyWait));
        EXPECT_TRUE(pty.rowIs(row.promptRow, plain(std::string(row.prompt) + "ab*Break*")));
        EXPECT_TRUE(pty.rowIs(row.promptRow + 1, plain(keyWait)));
        ASSERT_TRUE(pty.answerKeyWait());
        EXPECT_EQ(pty.exitStatus(), 1);
        EXPECT_TRUE(blankFrom(pty, row.promptRow + 2));

        if (row.roster) EXPECT_EQ(readFile(roster), *row.roster);
        else EXPECT_FALSE(fileExists(roster));
        EXPECT_FALSE(fileExists(bbs + "/EXITINFO.BBS"));
        EXPECT_FALSE(fileExists(bbsRan));
    }
}

}  // namespace
}  // namespace marvane
