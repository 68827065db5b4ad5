// The hand-off as a login run goes, from the choice to the BBS, on the real
// program with redirected input and output (its rules on their own are in
// hand_off_rules_test.cpp).
#include "login/bbs_hand_off.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/bbs_tree.h"
#include "tests/support/emulation_limits.h"
#include "tests/support/fault_tools.h"
#include "tests/support/fixtures.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::BbsTree;
using testing::fileExists;
using testing::patternBytes;
using testing::readFile;
using testing::RunOptions;
using testing::runRedirected;
using testing::writeFile;

// The sysop's tree (tests/support/bbs_tree.h) with a three-user roster and
// no template yet: bbs-ran is the BBS's mark.
class HandOffRun : public ::testing::Test, public BbsTree {
protected:
    // The roster file alternates a name line and a number line, three pairs here. No template is
    // written, so a test has to supply the NN.DAT that its reply asks for.
    void SetUp() override { writeFile(roster, "Alice\r\n1\r\nBob\r\n2\r\nCarol\r\n3\r\n"); }

    // The newline ends the menu's prompt. Tests that need more input, other arguments or another
    // environment change the returned options before the run.
    RunOptions options(const std::string& reply) {
        RunOptions o = aim(RunOptions{});
        o.input = reply + "\n";
        return o;
    }
};

// The expected file follows from the four-byte windows: a template below four bytes changes
// nothing, and a longer one replaces the start of the file and leaves what lies beyond it. Twenty
// bytes over 300 keep old bytes 20 to 299; 300 over 20 give a file of 300.
TEST_F(HandOffRun, CopiesTemplateOverExitInfo) {
    const std::size_t missing = std::string::npos;
    struct Row {
        const char* name;
        std::size_t templateSize;
        std::size_t exitInfoSize;  // missing: no file before the run
    } rows[] = {
        {"empty template, no exit info", 0, missing},
        {"one byte copies nothing", 1, 10},
        {"three bytes copy nothing", 3, 10},
        {"three bytes, no exit info: created empty", 3, missing},
        {"exactly four bytes", 4, 10},
        {"five bytes", 5, 0},
        {"longer template grows the file", 300, 20},
        {"shorter template keeps the old tail", 20, 300},
        {"same length", 64, 64},
        {"large template over nothing", 200000, missing},
        {"large template over a longer file", 200000, 300000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string templ = patternBytes(row.templateSize, 'a');
        const std::string before = row.exitInfoSize == missing ? "" : patternBytes(row.exitInfoSize, 'Z');
        // Reply "2" becomes "02" in normaliseChoice, and templateName makes 02.DAT of it. The two
        // removals that follow keep a row from passing on the exit information or the BBS mark
        // left by the row before.
        writeFile(sysop + "/02.DAT", templ);
        ::unlink(exitInfo.c_str());
        ::unlink(bbsRan.c_str());
        if (row.exitInfoSize != missing) writeFile(exitInfo, before);

        const auto run = runRedirected(options("2"));
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("Please Wait, Loading The BBS..\n"), std::string::npos) << run.output;
        EXPECT_TRUE(fileExists(bbsRan)) << "the BBS did not run";

        std::string expected = before;
        // Same threshold as the window size: with 3 bytes `expected` stays as `before`, with 4 the
        // whole template is laid over the start.
        if (templ.size() >= 4) {
            if (expected.size() < templ.size()) expected.resize(templ.size());
            expected.replace(0, templ.size(), templ);
        }
        // Opening the exit information creates it even when no window is copied, so the file has
        // to exist in the rows that began without one.
        ASSERT_TRUE(fileExists(exitInfo));
        // Comparing inside EXPECT_TRUE keeps up to 300000 bytes out of the failure message, which
        // gives the size instead.
        EXPECT_TRUE(readFile(exitInfo) == expected) << "exit info differs, size " << readFile(exitInfo).size();
        EXPECT_EQ(readFile(sysop + "/02.DAT"), templ) << "the template changed";
    }
}

TEST_F(HandOffRun, RaIsFoundWithoutRegardToLetterCase) {
    const std::string mixed = dir / "Bbs.Dir";
    ::mkdir(mixed.c_str(), 0755);
    // The directory holds no EXITINFO.BBS yet, so the run creates it and its content is exactly
    // these twelve bytes, with no older tail behind them.
    writeFile(sysop + "/01.DAT", "ALICE-RECORD");
    RunOptions o = options("1");
    o.environment["RA"] = mixed;  // upper-cased by the program, found all the same
    const auto run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(mixed + "/EXITINFO.BBS"), "ALICE-RECORD");
}

// Which directory RA means among spellings that differ only in letter case:
// the one spelled as the operator wrote RA, then the one spelled as the
// upper-cased DOS name, then the first in byte order. Only that one gets the
// record; the others keep the old one.
TEST_F(HandOffRun, RaMeansTheDirectoryTheOperatorSpelled) {
    // In the fourth row neither "bbs" nor "BBS" exists, and 'B' (0x42) sorts before 'b' (0x62), so
    // "Bbs" is chosen over "bBs". In the last row it is the parent, "X" for "x", that is found by
    // ignoring case.
    struct Row {
        const char* name;
        std::vector<std::string> directories;  // below <tmp>/x
        std::string ra;                        // below <tmp>
        std::string chosen;
    } rows[] = {
        {"the spelling written wins over the upper-cased one", {"bbs", "BBS"}, "x/bbs", "bbs"},
        {"written in upper case", {"bbs", "BBS"}, "x/BBS", "BBS"},
        {"the upper-cased name next", {"Bbs", "BBS"}, "x/bbs", "BBS"},
        {"then the first in byte order", {"bBs", "Bbs"}, "x/bbs", "Bbs"},
        {"every part by the same rule", {"bbs"}, "X/bbs", "bbs"},
    };
    // Ten bytes, as long as "OLD-RECORD". The copy therefore replaces just that part and leaves
    // "-OF-" with the directory's name, which is why the chosen file is expected to read
    // "NEW-RECORD-OF-bbs" and the like.
    writeFile(sysop + "/01.DAT", "NEW-RECORD");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A directory left over from the previous row would be one more candidate for the lookup,
        // so the tree is rebuilt for each row.
        std::filesystem::remove_all(dir / "x");
        ::mkdir((dir / "x").c_str(), 0755);
        for (const std::string& d : row.directories) {
            ::mkdir((dir / "x/" + d).c_str(), 0755);
            writeFile(dir / "x/" + d + "/EXITINFO.BBS", "OLD-RECORD-OF-" + d);
        }
        RunOptions o = options("1");
        o.environment["RA"] = dir / row.ra;
        const auto run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        for (const std::string& d : row.directories)
            EXPECT_EQ(readFile(dir / "x/" + d + "/EXITINFO.BBS"),
                      d == row.chosen ? "NEW-RECORD-OF-" + d : "OLD-RECORD-OF-" + d)
                << d;
    }
}

// RA spelled as the directory is, below one that may be entered but not
// listed (an ordinary user under a 0711 parent): found without a listing.
// Root lists every directory, so the run is an unprivileged user's.
TEST_F(HandOffRun, RaBelowADirectoryThatCannotBeListed) {
    const testing::UnprivilegedRunner runner = testing::unprivilegedRunner();
    const std::string gate = dir / "gate";
    ::mkdir(gate.c_str(), 0755);
    ::mkdir((gate + "/Bbs").c_str(), 0755);
    writeFile(sysop + "/01.DAT", "NEW-RECORD");
    // The gate's mode, and its owner when the run is nobody's, are set after the tree is handed
    // over, so the hand-over cannot replace them. Under root's ownership 0711 leaves the runner
    // the search right alone; otherwise 0311 takes the read right from the owner.
    testing::handTreeTo(runner, dir.path());
    if (runner.asNobody) ::lchown(gate.c_str(), 0, 0);
    ::chmod(gate.c_str(), runner.asNobody ? 0711 : 0311);
    RunOptions o = options("1");
    o.asNobody = runner.asNobody;
    // The last part has to be spelled exactly as the directory is: that spelling can be tested
    // with the search right, while any other would need the listing that the gate refuses.
    o.environment["RA"] = gate + "/Bbs";
    const auto run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(gate + "/Bbs/EXITINFO.BBS"), "NEW-RECORD");
    EXPECT_TRUE(fileExists(bbsRan));
}

// The existing lower-case file is found by ignoring case and written in place; a second file under
// the upper-case name would leave the old record where it was.
TEST_F(HandOffRun, ExistingExitInfoKeepsItsSpelling) {
    writeFile(sysop + "/01.DAT", "NEWBYTES");
    writeFile(bbs + "/exitinfo.bbs", "OLDOLDOLDOLD");
    const auto run = runRedirected(options("1"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    // Eight bytes copied; the last four of the older record stay.
    EXPECT_EQ(readFile(bbs + "/exitinfo.bbs"), "NEWBYTESDOLD");
    EXPECT_FALSE(fileExists(exitInfo));
}

// The roster ends at 3, but the menu sets no upper limit: "7" becomes "07", and the presence of
// 07.DAT decides. The missing-template row of the next test shows the other outcome.
TEST_F(HandOffRun, ChoiceBeyondTheRosterUsesItsTemplate) {
    writeFile(sysop + "/07.DAT", "SEVENTH");
    const auto run = runRedirected(options("7"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(exitInfo), "SEVENTH");
}

// The rows share one tree and run in sequence, so a row has to undo what would disturb the next,
// as the file mode is restored after the read-only row. The BBS mark is never removed here, since
// no row may create it.
TEST_F(HandOffRun, FailuresStopBeforeTheBbs) {
    struct Row {
        const char* name;
        const char* message;
        bool exitInfoTouched;  // the file may differ from before
    };
    // The flag follows from the order of the hand-off: both files are opened and copied before the
    // command is examined, so the last two rows fail when the record is already in place.
    const Row missingRa{"RA names a missing directory", "Path not found", false};
    const Row missingTemplate{"no template for the choice", "File not found", false};
    const Row readOnly{"read-only exit info", "Path/File access error", false};
    const Row longCommand{"command over 124 characters", "Illegal function call", true};
    const Row noInterpreter{"COMSPEC names no program", "Illegal function call", true};

    // The path is a parameter because the first row looks for the file in a directory other than
    // the usual one. There `existed` is false, and the check becomes that the failed run created
    // nothing.
    auto check = [&](const Row& row, RunOptions o, const std::string& exitInfoPath) {
        SCOPED_TRACE(row.name);
        const bool existed = fileExists(exitInfoPath);
        const std::string before = existed ? readFile(exitInfoPath) : "";
        const auto run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, 1) << run.output;
        // The leading newline requires the message to begin a line of its own. The module name
        // after it is left open, as the failures arise in different places.
        EXPECT_NE(run.output.find(std::string("\n") + row.message + " in module "), std::string::npos) << run.output;
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS ran after a failure";
        if (!row.exitInfoTouched) {
            EXPECT_EQ(fileExists(exitInfoPath), existed);
            if (existed) {
                EXPECT_EQ(readFile(exitInfoPath), before);
            }
        }
    };

    writeFile(sysop + "/01.DAT", "TEMPLATE-BYTES");
    writeFile(exitInfo, "OLD-EXIT-INFO");

    RunOptions o = options("1");
    o.environment["RA"] = dir / "no-such-dir";
    check(missingRa, o, dir / "no-such-dir/EXITINFO.BBS");

    // The template is opened before the exit information, so a missing 04.DAT stops the run with
    // the old record intact.
    check(missingTemplate, options("4"), exitInfo);
    EXPECT_FALSE(fileExists(sysop + "/04.DAT")) << "an empty template was invented";

    ::chmod(exitInfo.c_str(), 0444);
    check(readOnly, options("1"), exitInfo);
    ::chmod(exitInfo.c_str(), 0644);

    o = options("1");
    // One character over the limit of 124 that startCommand accepts.
    o.arguments = {std::string(125, 'x')};
    check(longCommand, o, exitInfo);

    // This row stands last because a skip ends the test: the four rows before it have been checked
    // by then, whatever the host can report about a failed start.
    const std::string skipped = testing::failedStartNotReported();
    if (!skipped.empty()) GTEST_SKIP() << "the other rows passed; " << noInterpreter.name << ": " << skipped;
    o = options("1");
    o.environment["COMSPEC"] = dir / "no-such-shell";
    check(noInterpreter, o, exitInfo);
}

// Three bytes hold no four-byte window, so nothing is written and the read-only mode never
// matters. With the fourteen bytes of "TEMPLATE-BYTES" the same mode ends the run in the test
// above.
TEST_F(HandOffRun, ReadOnlyExitInfoWithShortTemplateStillStartsTheBbs) {
    writeFile(sysop + "/01.DAT", "abc");
    writeFile(exitInfo, "OLD-EXIT-INFO");
    ::chmod(exitInfo.c_str(), 0444);
    const auto run = runRedirected(options("1"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(fileExists(bbsRan));
    EXPECT_EQ(readFile(exitInfo), "OLD-EXIT-INFO");
}

TEST_F(HandOffRun, FullDiskDuringTheCopy) {
    if (const std::string why = testing::fullDeviceUnusable(); !why.empty()) GTEST_SKIP() << why;
    writeFile(sysop + "/01.DAT", patternBytes(100000, 'q'));
    // Writes to /dev/full fail with "no space left", so the link makes the copy itself fail.
    // Without the link the run would create an ordinary file and succeed, hence the assertion.
    ASSERT_EQ(::symlink("/dev/full", exitInfo.c_str()), 0);
    const auto run = runRedirected(options("1"));
    EXPECT_EQ(run.exitStatus, 1) << run.output;
    EXPECT_NE(run.output.find("\nDisk full in module "), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(bbsRan));
}

TEST_F(HandOffRun, CommandKeepsItsCaseAndItsStatusIsIgnored) {
    writeFile(sysop + "/01.DAT", "RECORD");
    RunOptions o = options("1");
    // Joined by blanks, these form one shell line that writes the mark and then exits with 7. The
    // run still has to end with 0.
    o.arguments = {"echo", "MiXeD", "Case", ">", bbsRan, ";", "exit", "7"};
    const auto run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(bbsRan), "MiXeD Case\n");
}

TEST_F(HandOffRun, ComspecChoosesTheInterpreter) {
    writeFile(sysop + "/01.DAT", "RECORD");
    const std::string shell = dir / "myshell";
    // The script prints a bar after each argument it receives, so "-c|bbs -n 1|" proves two
    // arguments: the switch, and the whole command as one piece despite its blanks.
    writeFile(shell, "#!/bin/sh\nprintf '%s|' \"$@\" > \"" + bbsRan + "\"\n");
    ::chmod(shell.c_str(), 0755);
    RunOptions o = options("1");
    o.environment["COMSPEC"] = shell;
    o.arguments = {"bbs", "-n", "1"};
    const auto run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(bbsRan), "-c|bbs -n 1|");
}

TEST_F(HandOffRun, EmptyCommandStartsAnInteractiveInterpreter) {
    writeFile(sysop + "/01.DAT", "RECORD");
    RunOptions o = options("1");
    o.arguments = {};
    // What follows the reply is left for the interpreter to read.
    o.input = "1\ntouch '" + bbsRan + "'\nexit 3\n";
    // The menu must take no more than its own line from the input; if it read ahead, the touch
    // line would be lost and the mark would not appear. The interpreter's status 3 is ignored like
    // the 7 above.
    const auto run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(fileExists(bbsRan)) << run.output;
}

}  // namespace
}  // namespace marvane
