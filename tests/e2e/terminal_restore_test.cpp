// The terminal settings found at start are back after every way out of a
// run, and the BBS command gets the terminal as it was before the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// Each run goes through the harness's wrapping shell, which saves the terminal settings before the
// program starts and after it ends. The tests bring a run to a known prompt, end it in some way,
// wait for the exit and compare the two saved strings. The BBS command is the harmless "true"
// unless a test puts its own in the arguments, as the last one does to record what the command
// itself sees.
class TerminalRestore : public ::testing::Test {
protected:
    ScopedTempDir dir;
    std::string roster = dir / "MARVANE.DAT";

    PtyOptions options() {
        PtyOptions o;
        o.directory = dir.path();
        o.environment["RA"] = dir.path();
        o.arguments = {"true"};
        o.recordTerminalSettings = true;
        return o;
    }
};

TEST_F(TerminalRestore, SettingsAreBackAfterEveryWayOut) {
    using Action = std::function<::testing::AssertionResult(PtyScreen&)>;
    auto keys = [](std::string bytes) -> Action {
        // The bytes are captured by copy, because the action runs from the table long after the
        // outer lambda's parameter is gone.
        return [bytes](PtyScreen& pty) {
            pty.send(bytes);
            return pty.waitForExit();
        };
    };
    // For the ends that stop at the "Hit any key" pause. An empty string sends nothing first,
    // which suits the fatal stop, where the program is already pausing.
    auto keysThenKeyWait = [](std::string bytes) -> Action {
        return [bytes](PtyScreen& pty) {
            pty.send(bytes);
            return pty.answerKeyWait();
        };
    };
    auto signal = [](int number) -> Action {
        return [number](PtyScreen& pty) {
            // The signal goes to the program and not to the shell around it, so the shell lives on
            // to save the settings.
            pty.sendSignal(number);
            return pty.waitForExit();
        };
    };
    // A row gives the roster to start from, the text that shows the program is ready, the way out
    // and the status expected. The signal rows want 128 plus the number, so 143 for SIGTERM (15)
    // and 129 for SIGHUP (1).
    struct Row {
        const char* name;
        std::optional<std::string> roster;  // nullopt: a setup run
        bool readOnly;
        std::string_view waitFor;
        Action action;
        int exitStatus;
    } rows[] = {
        {"quit at the menu", rosterBytes({"Alice"}), false, choicePrompt, keys("\r"), 0},
        {"after the BBS command", rosterBytes({"Alice"}), false, choicePrompt, keys("1\r"), 0},
        {"setup saved", std::nullopt, false, namePrompt, keys("Alice\r\r"), 0},
        {"empty setup", std::nullopt, false, namePrompt, keys("\r"), 1},
        {"fatal stop", rosterBytes({"Alice"}), true, keyWait, keysThenKeyWait(""), 1},
        {"break at the name prompt", std::nullopt, false, namePrompt, keysThenKeyWait("ab\x03"), 1},
        {"break at the menu prompt", rosterBytes({"Alice"}), false, choicePrompt, keysThenKeyWait("\x03"), 1},
        {"SIGTERM at the menu prompt", rosterBytes({"Alice"}), false, choicePrompt, signal(SIGTERM), 128 + SIGTERM},
        {"SIGHUP at the name prompt", std::nullopt, false, namePrompt, signal(SIGHUP), 128 + SIGHUP},
    };
    writeFile(dir / "01.DAT", "template");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        if (row.roster) writeFile(roster, *row.roster);
        // The mode changes only after the content is in place, as writing the file needs the
        // permission taken away here.
        if (row.readOnly) ::chmod(roster.c_str(), 0444);

        PtyScreen pty(options());
        ASSERT_TRUE(pty.waitForText(row.waitFor));
        // The program has the terminal in raw mode while it asks; otherwise
        // the comparison below would prove nothing.
        EXPECT_NE(pty.currentSettings(), pty.settingsBefore());
        // Every action returns success only after the shell has ended too, so the file with the
        // later settings is complete when it is read below.
        ASSERT_TRUE(row.action(pty));
        EXPECT_EQ(pty.exitStatus(), row.exitStatus);
        // A settings file that cannot be read gives an empty string, and two empty strings would
        // pass the comparison that follows.
        ASSERT_FALSE(pty.settingsBefore().empty());
        EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
        ::chmod(roster.c_str(), 0644);
    }
}

TEST_F(TerminalRestore, BbsCommandGetsTheTerminalAsFound) {
    writeFile(roster, rosterBytes({"Alice"}));
    writeFile(dir / "01.DAT", "template");
    const std::string seen = dir / "bbs-settings";
    PtyOptions o = options();
    // Only the output of stty is redirected. Its input, from which it reads the settings, stays
    // whatever the program hands to the command.
    o.arguments = {"stty -g > " + seen};
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText(choicePrompt));
    pty.send("1\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    ASSERT_TRUE(fileExists(seen)) << pty.dump();
    // stty ends its line with a newline, which settingsBefore() has already dropped from its own
    // string, so it goes here as well.
    std::string settings = readFile(seen);
    while (!settings.empty() && settings.back() == '\n') settings.pop_back();
    EXPECT_EQ(settings, pty.settingsBefore());
    EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
}

// A terminal that stopped reading (its output never read, pasted replies
// answered by "Redo from start" until the program waits on its own
// output): each ending signal still ends the run at once, by that signal,
// with the settings found at start back.
TEST_F(TerminalRestore, AnEndingSignalEndsARunWhoseTerminalStoppedReading) {
    std::string pasted;
    for (int k = 0; k < 50; ++k) pasted += "a,b\r";
    writeFile(roster, rosterBytes({"Alice"}));
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(::strsignal(signal));
        PtyScreen pty(options());
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        // 32 KiB of replies ask for far more output than a terminal holds.
        ASSERT_TRUE(pty.fillUntilOutputBlocks(pasted, 32 * 1024)) << "the program never waited on its output";
        pty.sendSignal(signal);
        EXPECT_TRUE(pty.programGoneWithin(std::chrono::seconds(5))) << "still running 5 s after the signal";
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 128 + signal);
        ASSERT_FALSE(pty.settingsBefore().empty());
        EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
    }
}

// A BBS that leaves the terminal raw, or is killed before it could put it
// back, does not leave it so for the shell: the settings found at start are
// back after it ends.
TEST_F(TerminalRestore, SettingsAreBackAfterABbsThatLeftThemRaw) {
    struct Row {
        const char* name;
        std::string command;
    } rows[] = {
        {"a BBS that ends with the terminal raw", "stty raw -echo"},
        {"a BBS killed after it made the terminal raw", "stty raw -echo; kill -9 $$"},
    };
    writeFile(roster, rosterBytes({"Alice"}));
    writeFile(dir / "01.DAT", "template");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PtyOptions o = options();
        o.arguments = {row.command};
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        pty.send("1\r");
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
        ASSERT_FALSE(pty.settingsBefore().empty());
        EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
    }
}

}  // namespace
}  // namespace marvane
