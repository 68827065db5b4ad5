// A whole login run on the terminal: the menu, the choice, the hand-off, the
// BBS running with its record in place, and the terminal as it was found.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// A demo-style BBS: shows the record it was handed (the file was there
// before, spelled in lower case, and keeps its spelling) and its arguments, then
// ends with a status of its own that Marvane must not pass on.
constexpr const char* demoBbs =
    "#!/bin/sh\n"
    "printf 'BBS record: %s\\n' \"$(cat \"$RA/exitinfo.bbs\")\"\n"
    "printf 'BBS args:'; printf ' [%s]' \"$@\"; printf '\\n'\n"
    "exit 3\n";

TEST(LoginRun, FromTheMenuToTheBbsAndBack) {
    ScopedTempDir dir;
    const std::string bbs = dir / "Bbs";
    ::mkdir(bbs.c_str(), 0755);
    writeFile(dir / "MARVANE.DAT", rosterBytes({"Mira Sysop", "Jon Cosysop", "Guest User"}));
    writeFile(dir / "01.DAT", "RECORD-OF-MIRA");
    writeFile(dir / "02.DAT", "RECORD-OF-JON");
    writeFile(bbs + "/exitinfo.bbs", "RECORD-OF-SOMEBODY-ELSE");
    writeFile(bbs + "/bbs.sh", demoBbs);
    ::chmod((bbs + "/bbs.sh").c_str(), 0755);

    PtyOptions options;
    options.directory = dir.path();
    options.environment["RA"] = bbs;  // upper-cased by the program, found all the same
    options.unset = {"COMSPEC"};
    options.arguments = {"\"$RA/bbs.sh\"", "-Node", "1", "'Local Console'"};
    options.recordTerminalSettings = true;
    PtyScreen pty(options);

    ASSERT_TRUE(pty.waitForText(choicePrompt));
    EXPECT_TRUE(pty.rowIs(5, menuLine(2, "Jon Cosysop")));
    pty.send("2");
    pty.send(enterKey);
    ASSERT_TRUE(pty.waitForText("BBS args:"));
    ASSERT_TRUE(pty.waitForExit());

    EXPECT_EQ(pty.rowText(8), std::string(choicePrompt) + "2");
    EXPECT_TRUE(pty.rowIs(9, plain("Please Wait, Loading The BBS..")));
    EXPECT_EQ(pty.rowText(10), "BBS record: RECORD-OF-JONEBODY-ELSE") << pty.dump();
    EXPECT_EQ(pty.rowText(11), "BBS args: [-Node] [1] [Local Console]") << pty.dump();
    // The BBS writes in the terminal's own colours: Marvane's were reset.
    EXPECT_EQ(pty.cell(10, 1).foreground, 7);
    EXPECT_EQ(pty.exitStatus(), 0) << "the BBS's own status was passed on";
    EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
    EXPECT_EQ(readFile(dir / "02.DAT"), "RECORD-OF-JON");
}

// The start command holds at most 124 characters, counted as DOS counts
// them: "é" is one character, not the two bytes of its UTF-8 form.
TEST(LoginRun, TheCommandsLimitCountsCharacters) {
    struct Row {
        const char* name;
        std::size_t characters;  // of the whole command
        bool runs;
    } rows[] = {
        {"100 characters, 30 of them e-acute", 100, true},
        {"124 characters, 30 of them e-acute", 124, true},
        {"125 characters are refused", 125, false},
    };
    // "printf %s " and " > got" are 16 characters.
    constexpr std::size_t frame = 16;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedTempDir dir;
        writeFile(dir / "MARVANE.DAT", rosterBytes({"Mira Sysop"}));
        writeFile(dir / "01.DAT", "RECORD-OF-MIRA");
        std::string text;
        for (int i = 0; i < 30; ++i) text += "\xc3\xa9";
        text.append(row.characters - frame - 30, 'x');
        PtyOptions options;
        options.directory = dir.path();
        options.environment["RA"] = dir.path();
        options.unset = {"COMSPEC"};
        options.arguments = {"printf %s " + text + " > got"};
        options.recordTerminalSettings = true;
        PtyScreen pty(options);
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        pty.send("1\r");
        if (row.runs) {
            ASSERT_TRUE(pty.waitForExit());
            EXPECT_EQ(pty.exitStatus(), 0);
            EXPECT_EQ(readFile(dir / "got"), text);
        } else {
            ASSERT_TRUE(pty.waitForText("Illegal function call in module HANDOFF  at address 0000:0000"));
            ASSERT_TRUE(pty.answerKeyWait());
            EXPECT_EQ(pty.exitStatus(), 1);
            EXPECT_FALSE(fileExists(dir / "got")) << "a 125-character command ran";
        }
        EXPECT_EQ(pty.settingsAfter(), pty.settingsBefore());
    }
}

}  // namespace
}  // namespace marvane
