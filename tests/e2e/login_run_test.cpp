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

}  // namespace
}  // namespace marvane
