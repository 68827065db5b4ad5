// marvane.exe under wine on a terminal: wine's console shows a console
// program on the terminal it was started from, passing the escape sequences
// through and turning keys into console input events. The screens are read
// back cell by cell as for the Linux build. Needs MARVANE_WINDOWS_EXE and
// the test run's WINEPREFIX (tools/test.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

std::string fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

class WineTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (exe.empty() || prefix.empty())
            GTEST_FAIL() << "MARVANE_WINDOWS_EXE and WINEPREFIX must be set (tools/test.sh sets them)";
    }

    PtyOptions options(std::vector<std::string> arguments = {}) {
        PtyOptions o;
        o.program = "/usr/lib/wine/wine64";
        o.arguments = {exe};
        for (auto& a : arguments) o.arguments.push_back(std::move(a));
        o.directory = dir.path();
        o.environment = {{"WINEPREFIX", prefix}, {"WINEDEBUG", "-all"}, {"RA", dir / "bbs"}};
        // Without a runtime directory wine 10 writes its absence over the
        // screen: the run's own (tools/test.sh), else the test's.
        if (runtime.empty()) {
            runtime = dir / "runtime";
            std::filesystem::create_directory(runtime);
            std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        }
        o.environment["XDG_RUNTIME_DIR"] = runtime;
        o.recordTerminalSettings = true;
        // The terminal's settings are wine's to put back (marvane.exe sets
        // console modes only), as its console goes after the program.
        o.settingsPutBackWithin = std::chrono::milliseconds(5000);
        o.terminalMayOutliveProgram = true;
        // The first start of a run starts wine's services as well.
        o.timeout = std::chrono::milliseconds(15000);
        return o;
    }

    std::string exe = fromEnvironment("MARVANE_WINDOWS_EXE");
    std::string prefix = fromEnvironment("WINEPREFIX");
    std::string runtime = fromEnvironment("XDG_RUNTIME_DIR");
    ScopedTempDir dir;
    std::string roster = dir / "MARVANE.DAT";
};

// The menu in its colours, the markers as "■", the cursor after the prompt;
// the editing keys change the reply as on Linux; "00" quits.
TEST_F(WineTerminal, TheMenuAndTheEditingKeys) {
    writeFile(roster, rosterBytes({"Mira Sysop", "Jon Cosysop", "Guest User"}));
    PtyScreen pty(options());
    ASSERT_TRUE(pty.waitForRow(8, choicePrompt));
    const int promptEnd = static_cast<int>(choicePrompt.size()) + 1;
    ASSERT_TRUE(pty.waitForCursor(8, promptEnd));
    EXPECT_TRUE(rowsAre(pty, 1,
                        {versionBanner(),
                         copyrightBanner(),
                         {},
                         menuLine(1, "Mira Sysop"),
                         menuLine(2, "Jon Cosysop"),
                         menuLine(3, "Guest User"),
                         {},
                         plain(choicePrompt)}));
    EXPECT_TRUE(blankFrom(pty, 9));

    struct Step {
        const char* keys;
        const char* reply;  // the reply on the screen afterwards
        int cursor;         // its cursor column within the reply, from 0
    };
    // clang-format off: the table's rows as they are laid out
    const Step steps[] = {
        {"93", "93", 2},         {"\x7f", "9", 1},  // Backspace
        {"\x1b[D", "9", 0},                         // Left
        {"0", "09", 1},                             // inserts at the cursor
        {"\x1b[H", "09", 0},                        // Home
        {"\x1b[3~", "9", 0},                        // Delete
        {"\x1b[F", "9", 1},                         // End
        {"\x1b[D\x7f", "9", 0},                     // Backspace at the start: nothing
        {"0\x1b[C\x7f", "0", 1},                    // Right, then Backspace
        {"\x1b", "", 0},                            // Esc clears the line
        {"00", "00", 2},
    };
    // clang-format on
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string("after the keys of reply ") + step.reply);
        pty.send(step.keys);
        ASSERT_TRUE(pty.waitForRow(8, std::string(choicePrompt) + step.reply));
        ASSERT_TRUE(pty.waitForCursor(8, promptEnd + step.cursor));
        EXPECT_TRUE(pty.rowIs(8, plain(std::string(choicePrompt) + step.reply)));
    }
    pty.send(enterKey);
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
}

TEST_F(WineTerminal, TheSetupDialogSavesTheNames) {
    PtyScreen pty(options());
    const std::vector<std::string> names = {"Mira Sysop", "Jon \xc3\xa9"};  // é is CP437 130
    for (std::size_t i = 0; i <= names.size(); ++i) {
        const int row = 4 + static_cast<int>(i);
        ASSERT_TRUE(pty.waitForRow(row, namePrompt));
        ASSERT_TRUE(pty.waitForCursor(row, static_cast<int>(namePrompt.size()) + 1));
        pty.send((i < names.size() ? names[i] : std::string()) + "\r");
    }
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_TRUE(rowsAre(pty, 1,
                        {plain(setupHeader()[0]),
                         {},
                         plain(setupHeader()[2]),
                         plain(std::string(namePrompt) + names[0]),
                         plain(std::string(namePrompt) + names[1]),
                         plain(namePrompt),
                         {},
                         plain("Setup Saved. Please Read The Documentation For Further Setup Notes")}));
    EXPECT_EQ(readFile(roster), "Mira Sysop\r\n1\r\nJon \x82\r\n2\r\n");
    EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
}

// Ctrl-C reaches a wine program as a console control event, not as a key:
// the same break, "*Break*" after the typed text, then the key wait.
TEST_F(WineTerminal, CtrlCAtAPromptIsTheBreak) {
    struct Row {
        const char* name;
        bool withRoster;
        std::string_view prompt;
        int promptRow;
    } rows[] = {
        {"setup dialog", false, namePrompt, 4},
        {"login menu", true, choicePrompt, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        if (row.withRoster) writeFile(roster, rosterBytes({"Alice"}));
        PtyScreen pty(options());
        ASSERT_TRUE(pty.waitForText(row.prompt));
        pty.send("ab");
        ASSERT_TRUE(pty.waitForText(std::string(row.prompt) + "ab"));
        pty.send(ctrlC);
        ASSERT_TRUE(pty.waitForText("ab*Break*"));
        EXPECT_TRUE(pty.rowIs(row.promptRow, plain(std::string(row.prompt) + "ab*Break*")));
        ASSERT_TRUE(pty.waitForRow(row.promptRow + 1, keyWait));
        ASSERT_TRUE(pty.answerKeyWait());
        EXPECT_EQ(pty.exitStatus(), 1);
        if (row.withRoster) EXPECT_EQ(readFile(roster), rosterBytes({"Alice"}));
        else EXPECT_FALSE(fileExists(roster));
        EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
    }
}

// The record is copied and the BBS (cmd /C) writes on the same terminal
// below the menu; the run ends with 0.
TEST_F(WineTerminal, ALoginRunHandsTheTerminalToTheBbs) {
    writeFile(roster, rosterBytes({"Mira Sysop"}));
    writeFile(dir / "01.DAT", "record of Mira");
    std::filesystem::create_directory(dir / "bbs");
    PtyScreen pty(options({"cmd", "/C", "echo", "BBS", "started"}));
    ASSERT_TRUE(pty.waitForRow(6, choicePrompt));
    pty.send("1\r");
    ASSERT_TRUE(pty.waitForText("BBS started"));
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_TRUE(pty.rowIs(7, plain("Please Wait, Loading The BBS..")));
    EXPECT_EQ(readFile(dir / "bbs/EXITINFO.BBS"), "record of Mira");
    EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
}

// Keys and standard output in files, standard error on the console: the
// report line is written where the cursor is (after the shell's prompt
// here) and ends its line.
TEST_F(WineTerminal, TheReportOnAConsolesStandardErrorEndsItsLine) {
    writeFile(roster, rosterBytes({"Mira Sysop"}));
    PtyOptions o = options();
    writeFile(dir / "keys.txt", "7\r\n");
    o.recordTerminalSettings = false;  // stty would read the keys file
    o.before = "printf 'C:\\\\> '; exec < keys.txt > output.txt";
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 1);
    const std::string report = "File not found in module FILE     at address 0001:0002";
    EXPECT_TRUE(pty.rowIs(1, plain("C:\\> " + report))) << pty.dump();
    EXPECT_EQ(pty.cursorRow(), 2);
    EXPECT_EQ(pty.cursorColumn(), 1);
    const std::string output = readFile(dir / "output.txt");
    EXPECT_NE(output.find("\r\n" + report + "\r\n"), std::string::npos) << output;
}

// A console window of ten rows: the window scrolls the text area, so the
// last users and the prompt are what it shows, the prompt on its last row
// and nothing drawn over it; a reply typed there reads as it is held.
TEST_F(WineTerminal, AWindowOfTenRowsShowsTheLastUsersAndThePrompt) {
    std::vector<std::string> names;
    for (int k = 1; k <= 10; ++k) names.push_back("User " + std::to_string(k));
    writeFile(roster, rosterBytes(names));
    PtyOptions o = options();
    o.rows = 10;
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForRow(10, choicePrompt));
    ASSERT_TRUE(pty.waitForCursor(10, static_cast<int>(choicePrompt.size()) + 1));
    EXPECT_TRUE(rowsAre(pty, 1,
                        {menuLine(3, "User 3"),
                         menuLine(4, "User 4"),
                         menuLine(5, "User 5"),
                         menuLine(6, "User 6"),
                         menuLine(7, "User 7"),
                         menuLine(8, "User 8"),
                         menuLine(9, "User 9"),
                         menuLine(10, "User 10"),
                         {},
                         plain(choicePrompt)}));
    // The reply wraps at column 80: the window scrolls once more.
    pty.send("1234567890123456789012345678901234567890");
    ASSERT_TRUE(pty.waitForRow(10, "234567890"));
    EXPECT_TRUE(pty.waitForRow(9, std::string(choicePrompt) + "1234567890123456789012345678901"));
    EXPECT_TRUE(pty.waitForCursor(10, 10));
    // Esc clears it, over both rows.
    pty.send("\x1b");
    ASSERT_TRUE(pty.waitForCursor(9, static_cast<int>(choicePrompt.size()) + 1));
    EXPECT_TRUE(pty.waitForRow(10, ""));
    pty.send("\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
}

// The same window, a BBS that cannot be started: the terminal was handed
// over for it and is taken back for the stop, with the window's own region,
// so the report scrolls up above the key wait instead of being drawn over
// on the last row. (A batch file starts the run with COMSPEC changed:
// wine's own COMSPEC outweighs one from the environment it is started in.)
TEST_F(WineTerminal, AWindowOfTenRowsShowsTheStopAfterABbsThatCannotStart) {
    std::vector<std::string> names;
    for (int k = 1; k <= 10; ++k) names.push_back("User " + std::to_string(k));
    writeFile(roster, rosterBytes(names));
    writeFile(dir / "01.DAT", "record of User 1");
    std::filesystem::create_directory(dir / "bbs");
    // Quoted in the batch file, a path with blanks in it stays one word.
    std::string windowsExe = "Z:" + exe;
    for (char& c : windowsExe)
        if (c == '/') c = '\\';
    writeFile(dir / "run.bat", "@set COMSPEC=C:\\no-such-shell.exe\r\n@\"" + windowsExe + "\" bbs\r\n");
    PtyOptions o = options();
    o.arguments = {"cmd", "/C", "run.bat"};
    o.rows = 10;
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForRow(10, choicePrompt));
    pty.send("1\r");
    ASSERT_TRUE(pty.waitForRow(10, keyWait));
    EXPECT_TRUE(pty.rowIs(8, plain("Illegal function call in module PROCESS  at address 0000:0002"))) << pty.dump();
    EXPECT_TRUE(pty.rowIs(6, plain("Please Wait, Loading The BBS.."))) << pty.dump();
    ASSERT_TRUE(pty.answerKeyWait());
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_EQ(readFile(dir / "bbs/EXITINFO.BBS"), "record of User 1");
}

}  // namespace
}  // namespace marvane
