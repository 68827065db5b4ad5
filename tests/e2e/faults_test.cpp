// The real program under the faults a host can throw at it: the fault table
// of locked, read-only and misplaced files, a full disk and unreadable input,
// run redirected and on a terminal; then, on a terminal, a full disk while
// copying or saving, a hang-up or a termination while a prompt waits, and a
// reply longer than a line holds. Each run must say exactly what went wrong,
// hand back the terminal as it found it, leave the BBS unstarted and every
// file of the operator as it was.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/emulation_limits.h"
#include "tests/support/fault_tools.h"
#include "tests/support/fixtures.h"
#include "tests/support/lock_holder.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// The shell that starts the program may write no file beyond 512 bytes (the
// unit of dash's ulimit -f), and a write beyond it fails with EFBIG instead
// of killing the writer: a disk with that much room.
constexpr std::string_view smallDisk = "ulimit -f 1; trap '' XFSZ";

// <tmp>/sysop is the current directory with the roster and the templates,
// <tmp>/bbs is RA; the BBS command leaves <tmp>/bbs-ran behind.
class TerminalFaults : public ::testing::Test {
public:
    ScopedTempDir dir;
    std::string sysop = dir / "sysop";
    std::string bbs = dir / "bbs";
    std::string roster = sysop + "/MARVANE.DAT";
    std::string templ = sysop + "/01.DAT";
    std::string exitInfo = bbs + "/EXITINFO.BBS";
    std::string bbsRan = dir / "bbs-ran";

    void SetUp() override { fresh(false); }

    // An empty tree, or one with a roster of two users, a template for
    // user 1 longer than the small disk and an older exit-information record.
    void fresh(bool withRoster) {
        std::filesystem::remove_all(sysop);
        std::filesystem::remove_all(bbs);
        std::filesystem::remove(bbsRan);
        ::mkdir(sysop.c_str(), 0755);
        ::mkdir(bbs.c_str(), 0755);
        if (!withRoster) return;
        writeFile(roster, rosterBytes({"Alice", "Bob"}));
        writeFile(templ, patternBytes(2000, 'a'));
        writeFile(exitInfo, patternBytes(300, 'Z'));
    }

    PtyOptions options() {
        PtyOptions o;
        o.directory = sysop;
        o.environment["RA"] = bbs;
        o.unset = {"COMSPEC"};
        o.arguments = {"touch", bbsRan};
        o.recordTerminalSettings = true;
        return o;
    }

    TreeSnapshot snapshot() { return snapshotTree(dir.path()); }
};

// The row that holds the fatal stop's report of `message`, 0 when none.
int reportRow(const PtyScreen& pty, std::string_view message) {
    for (int row = 1; row <= PtyScreen::rows; ++row)
        if (isFatalReport(pty.rowText(row), message)) return row;
    return 0;
}

::testing::AssertionResult settingsRestored(const PtyScreen& pty) {
    if (pty.settingsBefore().empty()) return ::testing::AssertionFailure() << "no settings recorded";
    if (pty.settingsAfter() == pty.settingsBefore()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "stty -g before: " << pty.settingsBefore()
                                         << "\nstty -g after:  " << pty.settingsAfter();
}

// ---------------------------------------------------------------- the fault table

// Each fault once, run by one runner or both: with standard input and output
// redirected (the reply from a byte string, the output captured), or on a
// terminal (keys typed, the screen read back, the stop's key wait answered).
// Every run must report exactly what went wrong, end with status 1, leave
// the BBS unstarted and every file of the operator as it was; on the
// terminal it must also hand the terminal back as it found it. Each row is a
// test of its own, so the slow terminal rows run side by side.
enum class Runner { redirected, terminal };

// Where the run meets the fault: at the presence test, after the login menu
// (the roster and templates exist for both), or in the setup dialog.
enum class Stage { startUp, login, setup };

class FaultTable;

// What a row changes about the run itself, for either runner.
struct RunChanges {
    std::map<std::string, std::string> environment;  // RA and the like, set over the tree's
    bool inputUnreadable = false;                    // redirected runs only
    // The largest file the run may write, SIGXFSZ at its default action as
    // a shell's ulimit -f leaves it; -1 for no limit.
    long long fileSizeLimit = -1;
    bool asNobody = false;  // run as nobody, the tree handed to it
    std::string skip;       // why the row cannot run here, when it cannot
    long long memoryLimit = -1;  // the address space the run may use, -1 for no limit
};

// Arranges one fault on a fresh tree just before the run. A lock lives as
// long as the holder it returns.
using Arrange = std::function<std::unique_ptr<LockHolder>(FaultTable&, RunChanges&)>;

struct FaultRow {
    const char* name;
    Stage stage;
    Arrange arrange;
    std::string input;  // redirected input; on the terminal its line ends are typed as CR
    std::string message;
    std::vector<Runner> runners;
};

struct FaultCase {
    const FaultRow* row;
    Runner runner;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.row->name << (c.runner == Runner::redirected ? ", redirected" : ", on a terminal");
}

// <tmp>/sysop is the current directory with the roster and the templates,
// <tmp>/bbs is RA; the BBS command leaves <tmp>/bbs-ran behind.
class FaultTable : public ::testing::TestWithParam<FaultCase> {
public:
    ScopedTempDir dir;
    std::string sysop = dir / "sysop";
    std::string bbs = dir / "bbs";
    std::string roster = sysop + "/MARVANE.DAT";
    std::string templ = sysop + "/01.DAT";
    std::string exitInfo = bbs + "/EXITINFO.BBS";
    std::string bbsRan = dir / "bbs-ran";
    std::string interpreter = dir / "shell";

    // An empty tree, or for a login run a roster of three users, templates
    // for users 1 and 2 and an older exit-information record.
    void makeTree(bool login) {
        ::mkdir(sysop.c_str(), 0755);
        ::mkdir(bbs.c_str(), 0755);
        if (!login) return;
        writeFile(roster, rosterBytes({"Alice", "Bob", "Carol"}));
        writeFile(templ, patternBytes(300, 'a'));
        writeFile(sysop + "/02.DAT", patternBytes(3, 'b'));
        writeFile(exitInfo, patternBytes(500, 'Z'));
    }

    void runRedirectedRow(const FaultRow& row, const RunChanges& changes);
    void runOnTerminal(const FaultRow& row, const RunChanges& changes);
};

Arrange lockOn(std::string FaultTable::*file, LockKind kind) {
    return [file, kind](FaultTable& f, RunChanges&) { return std::make_unique<LockHolder>(f.*file, kind); };
}

Arrange readOnly(std::string FaultTable::*file) {
    return [file](FaultTable& f, RunChanges&) -> std::unique_ptr<LockHolder> {
        ::chmod((f.*file).c_str(), 0444);
        return nullptr;
    };
}

// Puts a directory, not empty, where the file should be.
Arrange directoryFor(std::string FaultTable::*file) {
    return [file](FaultTable& f, RunChanges&) -> std::unique_ptr<LockHolder> {
        ::unlink((f.*file).c_str());
        ::mkdir((f.*file).c_str(), 0755);
        writeFile(f.*file + "/inside", "kept");
        return nullptr;
    };
}

// Makes the file a link to /dev/full, whose writes fail with ENOSPC.
Arrange fullDiskFor(std::string FaultTable::*file) {
    return [file](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        changes.skip = fullDeviceUnusable();
        ::unlink((f.*file).c_str());
        EXPECT_EQ(::symlink("/dev/full", (f.*file).c_str()), 0);
        return nullptr;
    };
}

// Puts a FIFO, with nobody at its other end, where the file should be.
Arrange fifoFor(std::string FaultTable::*file) {
    return [file](FaultTable& f, RunChanges&) -> std::unique_ptr<LockHolder> {
        ::unlink((f.*file).c_str());
        EXPECT_EQ(::mkfifo((f.*file).c_str(), 0644), 0);
        return nullptr;
    };
}

Arrange raNames(std::string below) {
    return [below](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        changes.environment["RA"] = below.empty() ? f.exitInfo : f.bbs + below;
        return nullptr;
    };
}

// COMSPEC names a copy of the shell that another process holds open for
// writing, as while it is being installed: it cannot be executed (ETXTBSY).
Arrange busyInterpreter() {
    return [](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        changes.skip = failedStartNotReported();
        if (!changes.skip.empty()) return nullptr;
        std::filesystem::copy_file("/bin/sh", f.interpreter);
        ::chmod(f.interpreter.c_str(), 0755);
        changes.environment["COMSPEC"] = f.interpreter;
        return std::make_unique<LockHolder>(f.interpreter, LockKind::recordShared);
    };
}

Arrange fileSizeLimit(long long bytes) {
    return [bytes](FaultTable&, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        changes.fileSizeLimit = bytes;
        return nullptr;
    };
}

// RA names a directory below one that may be entered but not listed, in
// another letter case than the directory has: only a listing could find it.
// Run unprivileged, since root lists every directory.
Arrange raBelowUnlistable() {
    return [](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        const UnprivilegedRunner runner = unprivilegedRunner();
        const std::string gate = f.dir / "gate";
        ::mkdir(gate.c_str(), 0755);
        ::mkdir((gate + "/bbs").c_str(), 0755);
        writeFile(gate + "/bbs/EXITINFO.BBS", patternBytes(500, 'Z'));
        handTreeTo(runner, f.dir.path());
        // Searchable by the runner, not readable: root's 0711, or the
        // runner's own 0311.
        if (runner.asNobody) ::lchown(gate.c_str(), 0, 0);
        ::chmod(gate.c_str(), runner.asNobody ? 0711 : 0311);
        changes.environment["RA"] = gate + "/BBS";
        changes.asNobody = runner.asNobody;
        return nullptr;
    };
}

// `file` becomes a symbolic link to `target` (below <tmp>) that a third user
// planted: its owner is neither the user running the program nor the owner
// of the directory, which others may write. The run is nobody's, since a
// third user's link needs root to make.
Arrange plantedLink(std::string FaultTable::*file, std::string target) {
    return [file, target](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        const UnprivilegedRunner runner = unprivilegedRunner();
        if (!runner.otherUid) {
            changes.skip = "a link owned by a third user needs root to make";
            return nullptr;
        }
        const std::string link = f.*file;
        ::mkdir((f.dir / "elsewhere").c_str(), 0755);
        writeFile(f.dir / "elsewhere/victim", "VICTIM-BYTES");
        ::unlink(link.c_str());
        EXPECT_EQ(::symlink((f.dir / target).c_str(), link.c_str()), 0);
        handTreeTo(runner, f.dir.path());
        ::chmod(std::filesystem::path(link).parent_path().c_str(), 0777);
        ::lchown(link.c_str(), *runner.otherUid, *runner.otherUid);
        changes.asNobody = true;
        return nullptr;
    };
}

// A roster whose first name is 100 MB long, read under an address-space
// limit of 64 MiB: the line read has no length limit of its own, so its
// allocation fails.
Arrange rosterBeyondMemory() {
    return [](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
#if defined(__SANITIZE_ADDRESS__)
        (void)f;
        changes.skip = "AddressSanitizer reserves far more address space than any limit leaves, "
                       "and aborts on a failed allocation";
#else
        changes.skip = addressSpaceLimitNotBinding();
        if (!changes.skip.empty()) return nullptr;
        writeFile(f.roster, rosterBytes({std::string(100 << 20, 'N'), "Bob"}));
        changes.memoryLimit = 64ll << 20;
#endif
        return nullptr;
    };
}

Arrange nothing() {
    return [](FaultTable&, RunChanges&) -> std::unique_ptr<LockHolder> { return nullptr; };
}

Arrange inputUnreadable() {
    return [](FaultTable&, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        changes.inputUnreadable = true;
        return nullptr;
    };
}

const std::vector<FaultRow>& faultRows() {
    using F = FaultTable;
    const std::vector<Runner> both = {Runner::redirected, Runner::terminal};
    const std::vector<Runner> redirected = {Runner::redirected};
    static const std::vector<FaultRow> rows = {
        // The presence test's append open of the roster.
        {"read-only roster", Stage::startUp, readOnly(&F::roster), "\n", "Path/File access error", redirected},
        {"roster under an fcntl write lock", Stage::startUp, lockOn(&F::roster, LockKind::recordExclusive), "\n", "Permission denied", both},
        {"roster under an fcntl read lock", Stage::startUp, lockOn(&F::roster, LockKind::recordShared), "\n", "Permission denied", redirected},
        {"roster under flock LOCK_EX", Stage::startUp, lockOn(&F::roster, LockKind::flockExclusive), "\n", "Permission denied", both},
        {"roster under flock LOCK_SH", Stage::startUp, lockOn(&F::roster, LockKind::flockShared), "\n", "Permission denied", redirected},
        {"roster is a directory", Stage::startUp, directoryFor(&F::roster), "\n", "Path/File access error", both},
        {"roster is a FIFO", Stage::startUp, fifoFor(&F::roster), "\n", "Path/File access error", both},
        // Read before the menu is shown.
        {"roster line beyond the memory limit", Stage::startUp, rosterBeyondMemory(), "\n", "Out of memory", both},

        // The template, opened before the exit-information file is touched.
        {"template under an fcntl write lock", Stage::login, lockOn(&F::templ, LockKind::recordExclusive), "1\n", "Permission denied", both},
        {"template under flock LOCK_EX", Stage::login, lockOn(&F::templ, LockKind::flockExclusive), "1\n", "Permission denied", both},
        {"template is a directory", Stage::login, directoryFor(&F::templ), "1\n", "Path/File access error", both},
        {"template is a FIFO", Stage::login, fifoFor(&F::templ), "1\n", "Path/File access error", redirected},
        {"no template for the choice", Stage::login, nothing(), "4\n", "File not found", redirected},

        // The exit-information file.
        {"exit info under an fcntl write lock", Stage::login, lockOn(&F::exitInfo, LockKind::recordExclusive), "1\n", "Permission denied", both},
        {"exit info under flock LOCK_EX", Stage::login, lockOn(&F::exitInfo, LockKind::flockExclusive), "1\n", "Permission denied", both},
        // A shared lock lets the binary open fall back to reading; its first
        // write is then refused.
        {"exit info under an fcntl read lock", Stage::login, lockOn(&F::exitInfo, LockKind::recordShared), "1\n", "Permission denied", redirected},
        {"exit info under flock LOCK_SH", Stage::login, lockOn(&F::exitInfo, LockKind::flockShared), "1\n", "Permission denied", redirected},
        {"read-only exit info", Stage::login, readOnly(&F::exitInfo), "1\n", "Path/File access error", both},
        {"exit info is a directory", Stage::login, directoryFor(&F::exitInfo), "1\n", "Path/File access error", both},
        {"exit info is a FIFO", Stage::login, fifoFor(&F::exitInfo), "1\n", "Path/File access error", both},
        // A link someone else planted is not followed for writing, nor to
        // create the file it points to.
        {"exit info a link someone else planted", Stage::login, plantedLink(&F::exitInfo, "elsewhere/victim"),
         "1\n", "Path/File access error", both},
        {"exit info a dangling link someone else planted", Stage::login,
         plantedLink(&F::exitInfo, "elsewhere/new"), "1\n", "Path/File access error", redirected},
        {"roster a link someone else planted", Stage::startUp, plantedLink(&F::roster, "elsewhere/victim"), "\n",
         "Path/File access error", redirected},
        {"exit info on a full disk", Stage::login, fullDiskFor(&F::exitInfo), "1\n", "Disk full", both},
        {"RA names a missing directory", Stage::login, raNames("/missing"), "1\n", "Path not found", both},
        {"RA names a directory below a missing one", Stage::login, raNames("/missing/deeper"), "1\n", "Path not found", redirected},
        {"RA names a file, not a directory", Stage::login, raNames(""), "1\n", "Path not found", redirected},
        // The listing that fails says why.
        {"RA in another case below an unlistable directory", Stage::login, raBelowUnlistable(), "1\n",
         "Path/File access error", both},
        // No room at all under the limit: the first write fails, nothing is
        // written, and the run is not killed by SIGXFSZ.
        {"copy past a file-size limit", Stage::login, fileSizeLimit(0), "1\n", "Disk full", both},

        // The interpreter, after a template too short to copy.
        {"interpreter being written", Stage::login, busyInterpreter(), "2\n", "Illegal function call", both},

        // Standard input at the login prompt.
        {"input ends in the middle of the choice", Stage::login, nothing(), "1", "Input past end of file", redirected},
        {"input empty at the choice", Stage::login, nothing(), "", "Input past end of file", redirected},
        {"input ends after Redo from start", Stage::login, nothing(), "1,2\n", "Input past end of file", redirected},
        // Kept to 255 characters, still far too long for a template name.
        {"a choice of 300 digits", Stage::login, nothing(), std::string(300, '1') + "\n", "Bad file name", redirected},
        {"input not readable at the choice", Stage::login, inputUnreadable(), "", "Device I/O error", redirected},

        // Standard input at the setup dialog's name prompts: nothing is saved.
        {"input ends in the middle of the first name", Stage::setup, nothing(), "Ali", "Input past end of file", redirected},
        {"input ends in the middle of the second name", Stage::setup, nothing(), "Alice\nBo", "Input past end of file", redirected},
        {"input ends after ten names' worth minus one", Stage::setup, nothing(), "1\n2\n3\n4\n5\n6\n7\n8\n9\n",
         "Input past end of file", redirected},
        {"input empty at the first name", Stage::setup, nothing(), "", "Input past end of file", redirected},
        {"input not readable at the name prompt", Stage::setup, inputUnreadable(), "", "Device I/O error", redirected},
    };
    return rows;
}

std::vector<FaultCase> faultCases() {
    std::vector<FaultCase> cases;
    for (const FaultRow& row : faultRows())
        for (const Runner runner : row.runners) cases.push_back({&row, runner});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<FaultCase>& info) {
    std::string name;
    for (const char c : std::string_view(info.param.row->name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + (info.param.runner == Runner::redirected ? "_redirected" : "_terminal");
}

TEST_P(FaultTable, IsReportedAndLosesNothing) {
    const FaultRow& row = *GetParam().row;
    makeTree(row.stage != Stage::setup);
    RunChanges changes;
    changes.environment["RA"] = bbs;
    const std::unique_ptr<LockHolder> lock = row.arrange(*this, changes);
    if (!changes.skip.empty()) GTEST_SKIP() << changes.skip;
    if (GetParam().runner == Runner::redirected)
        runRedirectedRow(row, changes);
    else
        runOnTerminal(row, changes);
}

void FaultTable::runRedirectedRow(const FaultRow& row, const RunChanges& changes) {
    RunOptions o;
    o.directory = sysop;
    o.input = row.input;
    o.environment = changes.environment;
    o.inputUnreadable = changes.inputUnreadable;
    o.fileSizeLimit = changes.fileSizeLimit;
    o.fileSizeSignalDefault = true;
    o.asNobody = changes.asNobody;
    o.addressSpaceLimit = changes.memoryLimit;
    o.unset = {"COMSPEC"};
    o.arguments = {"touch", bbsRan};
    const TreeSnapshot before = snapshotTree(dir.path());

    const RedirectedRun run = runRedirected(o);

    EXPECT_TRUE(endsWithFatalReport(run.output, row.message));
    EXPECT_EQ(run.exitStatus, 1);
    // The report line alone, once more where diagnostics go.
    const std::size_t report = run.output.rfind("\n" + row.message + " in module ");
    EXPECT_EQ(run.errors, report == std::string::npos ? "(no report)" : run.output.substr(report + 1));
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    EXPECT_TRUE(treeUnchanged(dir.path(), before));
    EXPECT_EQ(run.output.find("Select The User Number") != std::string::npos, row.stage == Stage::login);
    EXPECT_EQ(run.output.find("Enter Users Name") != std::string::npos, row.stage == Stage::setup);
}

void FaultTable::runOnTerminal(const FaultRow& row, const RunChanges& changes) {
    ASSERT_NE(row.stage, Stage::setup) << "the terminal rows stop at start-up or after the menu";
    ASSERT_FALSE(changes.inputUnreadable) << "a terminal can always be read";
    PtyOptions o;
    o.directory = sysop;
    o.environment = changes.environment;
    if (!changes.environment.count("COMSPEC")) o.unset = {"COMSPEC"};
    o.arguments = {"touch", bbsRan};
    o.recordTerminalSettings = true;
    // The limit on the program alone: the harness's own shell records the
    // terminal settings in files.
    std::string limits;
    if (changes.fileSizeLimit >= 0) limits += "ulimit -f " + std::to_string((changes.fileSizeLimit + 511) / 512) + "; ";
    if (changes.memoryLimit >= 0) limits += "ulimit -v " + std::to_string(changes.memoryLimit / 1024) + "; ";
    if (!limits.empty()) o.before = "set -- /bin/sh -c '" + limits + "exec \"$@\"' sh \"$@\"";
    if (changes.asNobody) {
        std::string prefix;
        for (const std::string& word : nobodyPrefix()) prefix += word + " ";
        o.before += "\nset -- " + prefix + "\"$@\"";
    }
    std::string keys = row.stage == Stage::login ? row.input : "";
    std::replace(keys.begin(), keys.end(), '\n', '\r');
    const TreeSnapshot before = snapshotTree(dir.path());
    PtyScreen pty(o);
    if (!keys.empty()) {
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        pty.send(keys);
    }

    ASSERT_TRUE(pty.waitForText(keyWait));
    const int report = reportRow(pty, row.message);
    EXPECT_NE(report, 0) << pty.dump();
    EXPECT_EQ(pty.rowText(report + 2), keyWait);
    EXPECT_EQ(pty.contains("Please Wait, Loading The BBS.."), !keys.empty());
    ASSERT_TRUE(pty.answerKeyWait());
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    EXPECT_TRUE(treeUnchanged(dir.path(), before));
}

INSTANTIATE_TEST_SUITE_P(EachFault, FaultTable, ::testing::ValuesIn(faultCases()), caseName);

// ---------------------------------------------------------------- terminal faults

// A copy that runs out of room: "Disk full" once the room is used up, the
// BBS not started, the roster and the template untouched.
TEST_F(TerminalFaults, FullDiskDuringTheCopy) {
    fresh(true);
    ::unlink(exitInfo.c_str());
    PtyOptions o = options();
    o.before = smallDisk;
    const TreeSnapshot before = snapshot();
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText(choicePrompt));
    pty.send("1\r");
    ASSERT_TRUE(pty.waitForText(keyWait));
    EXPECT_NE(reportRow(pty, "Disk full"), 0) << pty.dump();
    ASSERT_TRUE(pty.answerKeyWait());
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    EXPECT_TRUE(treeUnchanged(dir.path(), before, {"bbs/EXITINFO.BBS"}));
    // What fitted holds the template's first bytes.
    EXPECT_EQ(readFile(exitInfo), patternBytes(2000, 'a').substr(0, 512));
}

// An interpreter that cannot be started: the terminal was already handed
// over for the BBS, yet the stop's key wait takes one key, unechoed, as any
// other stop does.
TEST_F(TerminalFaults, InterpreterThatCannotStartWaitsForOneKeyUnechoed) {
    if (const std::string why = failedStartNotReported(); !why.empty()) GTEST_SKIP() << why;
    fresh(true);
    PtyOptions o = options();
    o.environment["COMSPEC"] = dir / "no-such-shell";
    o.unset.clear();
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText(choicePrompt));
    pty.send("1\r");
    ASSERT_TRUE(pty.waitForText(keyWait));
    const int report = reportRow(pty, "Illegal function call");
    ASSERT_NE(report, 0) << pty.dump();
    ASSERT_TRUE(pty.answerKeyWait()) << pty.dump();
    EXPECT_EQ(pty.rowText(report + 2), keyWait) << "the key was echoed";
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
}

// Standard output kept in a file, standard error on the terminal: the stop's
// report line shows on the terminal as well, and without a terminal on both
// sides there is no key wait.
TEST_F(TerminalFaults, OutputToAFileShowsTheReportOnTheTerminal) {
    fresh(true);
    const std::string kept = dir / "output";
    PtyOptions o = options();
    o.before = "exec > '" + kept + "'";
    ::unlink(templ.c_str());
    const TreeSnapshot before = snapshot();
    PtyScreen pty(o);
    pty.send("1\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_NE(reportRow(pty, "File not found"), 0) << pty.dump();
    EXPECT_FALSE(pty.contains(keyWait));
    const std::string output = readFile(kept);
    EXPECT_TRUE(endsWithFatalReport(output, "File not found"));
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    EXPECT_TRUE(treeUnchanged(dir.path(), before, {"output"}));
}

// A link planted as the roster while the setup dialog waits for names, by a
// third user in a directory others may write: the save does not follow it,
// the file it points to keeps its bytes, and nothing is saved.
TEST_F(TerminalFaults, LinkPlantedDuringTheSetupIsNotFollowed) {
    const UnprivilegedRunner runner = unprivilegedRunner();
    if (!runner.otherUid) GTEST_SKIP() << "a link owned by a third user needs root to make";
    const std::string victim = dir / "victim";
    writeFile(victim, "VICTIM-BYTES");
    handTreeTo(runner, dir.path());
    ::chmod(sysop.c_str(), 0777);
    PtyOptions o = options();
    std::string prefix;
    for (const std::string& word : nobodyPrefix()) prefix += word + " ";
    o.before = "set -- " + prefix + "\"$@\"";
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText(namePrompt));
    ASSERT_EQ(::symlink(victim.c_str(), roster.c_str()), 0);
    ::lchown(roster.c_str(), *runner.otherUid, *runner.otherUid);
    const TreeSnapshot before = snapshot();
    pty.send("Alice\r\r");
    ASSERT_TRUE(pty.waitForText(keyWait));
    EXPECT_NE(reportRow(pty, "Path/File access error"), 0) << pty.dump();
    EXPECT_FALSE(pty.contains("Setup Saved."));
    ASSERT_TRUE(pty.answerKeyWait());
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_TRUE(treeUnchanged(dir.path(), before));
}

// The roster does not fit: "Disk full", and the torn roster is cut back to
// nothing, so the next run asks for the names again.
TEST_F(TerminalFaults, FullDiskWhileSavingTheRoster) {
    PtyOptions o = options();
    o.before = smallDisk;
    {
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForText(namePrompt));
        // Three names of 200 characters: more than the 512 bytes of room.
        for (char name : {'A', 'B', 'C'}) pty.send(std::string(200, name) + "\r");
        pty.send("\r");
        ASSERT_TRUE(pty.waitForText(keyWait));
        EXPECT_NE(reportRow(pty, "Disk full"), 0) << pty.dump();
        EXPECT_FALSE(pty.contains("Setup Saved."));
        ASSERT_TRUE(pty.answerKeyWait());
        EXPECT_EQ(pty.exitStatus(), 1);
        EXPECT_TRUE(settingsRestored(pty));
        ASSERT_TRUE(fileExists(roster));
        EXPECT_EQ(readFile(roster), "");
    }
    PtyScreen next(options());
    ASSERT_TRUE(next.waitForText(namePrompt));
    EXPECT_EQ(next.rowText(1), "Marvane Version 1.10 Setup.");
    next.send("Alice\r\r");
    ASSERT_TRUE(next.waitForExit());
    EXPECT_EQ(next.exitStatus(), 0);
    EXPECT_EQ(readFile(roster), rosterBytes({"Alice"}));
}

// A hang-up or a termination while a prompt waits: the program dies of the
// signal, the terminal as it was, and nothing on disk half done. A setup run
// holds no roster file while it asks.
TEST_F(TerminalFaults, SignalWhileAPromptWaits) {
    enum class Waits { name, menu, keyAfterStop };
    struct Row {
        const char* name;
        Waits waits;
        int signal;
    } rows[] = {
        {"SIGHUP at the name prompt", Waits::name, SIGHUP},
        {"SIGTERM at the name prompt", Waits::name, SIGTERM},
        {"SIGHUP at the menu prompt", Waits::menu, SIGHUP},
        {"SIGTERM at the menu prompt", Waits::menu, SIGTERM},
        // Not from the keyboard (Ctrl-C is a key in raw mode), but a kill.
        {"SIGINT at the menu prompt", Waits::menu, SIGINT},
        {"SIGQUIT at the name prompt", Waits::name, SIGQUIT},
        {"SIGHUP at the key wait of a fatal stop", Waits::keyAfterStop, SIGHUP},
        {"SIGTERM at the key wait of a fatal stop", Waits::keyAfterStop, SIGTERM},
        // Every other signal whose default ends a process: an abort, the
        // program's own faults, timers and the signals left to users.
        {"SIGABRT at the menu prompt", Waits::menu, SIGABRT},
        {"SIGSEGV at the menu prompt", Waits::menu, SIGSEGV},
        {"SIGBUS at the name prompt", Waits::name, SIGBUS},
        {"SIGFPE at the menu prompt", Waits::menu, SIGFPE},
        {"SIGILL at the menu prompt", Waits::menu, SIGILL},
        {"SIGTRAP at the menu prompt", Waits::menu, SIGTRAP},
        {"SIGUSR1 at the menu prompt", Waits::menu, SIGUSR1},
        {"SIGUSR2 at the name prompt", Waits::name, SIGUSR2},
        {"SIGALRM at the menu prompt", Waits::menu, SIGALRM},
        {"SIGVTALRM at the menu prompt", Waits::menu, SIGVTALRM},
        {"SIGPROF at the menu prompt", Waits::menu, SIGPROF},
        {"SIGXCPU at the menu prompt", Waits::menu, SIGXCPU},
        {"SIGPWR at the menu prompt", Waits::menu, SIGPWR},
        {"SIGSYS at the menu prompt", Waits::menu, SIGSYS},
        {"SIGIO at the menu prompt", Waits::menu, SIGIO},
        {"SIGSTKFLT at the menu prompt", Waits::menu, SIGSTKFLT},
        {"a real-time signal at the menu prompt", Waits::menu, SIGRTMIN + 3},
        {"SIGABRT at the key wait of a fatal stop", Waits::keyAfterStop, SIGABRT},
    };
    std::string skipped;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.signal >= SIGRTMIN) {
            skipped = realTimeSignalsRenumbered();
            if (!skipped.empty()) continue;
        }
        fresh(row.waits != Waits::name);
        // The stop: no template for the choice.
        if (row.waits == Waits::keyAfterStop) ::unlink(templ.c_str());
        const TreeSnapshot before = snapshot();
        PtyOptions o = options();
        o.before = "ulimit -c 0";  // no core file among the operator's
        PtyScreen pty(o);
        const std::string_view prompt = row.waits == Waits::name ? namePrompt : choicePrompt;
        ASSERT_TRUE(pty.waitForText(prompt));
        if (row.waits == Waits::name) {
            // A first name given, the second half typed.
            pty.send("Alice\r");
            ASSERT_TRUE(pty.waitForRow(5, std::string(namePrompt)));
        }
        pty.send("1");
        ASSERT_TRUE(pty.waitForText(std::string(prompt) + "1"));
        if (row.waits == Waits::keyAfterStop) {
            pty.send("\r");
            ASSERT_TRUE(pty.waitForText(keyWait));
            EXPECT_NE(reportRow(pty, "File not found"), 0) << pty.dump();
        }
        const std::size_t beforeSignal = pty.output().size();
        pty.sendSignal(row.signal);
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 128 + row.signal);
        EXPECT_TRUE(settingsRestored(pty));
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
        EXPECT_TRUE(treeUnchanged(dir.path(), before));
        // The colours and the scrolling region are reset on the way out.
        EXPECT_NE(pty.output().find("\033[r", beforeSignal), std::string::npos);
        EXPECT_NE(pty.output().find("\033[0m", beforeSignal), std::string::npos);
    }
    if (!skipped.empty()) GTEST_SKIP() << "the other rows passed; the real-time signal's: " << skipped;
}

// Stopped (SIGTSTP) while a prompt waits: the terminal is as found while the
// program is stopped, raw again once it goes on, and the run then ends as
// usual.
TEST_F(TerminalFaults, StopAndContinueWhileAPromptWaits) {
    fresh(true);
    PtyScreen pty(options());
    ASSERT_TRUE(pty.waitForText(choicePrompt));
    const std::string raw = pty.currentSettings();
    ASSERT_NE(raw, pty.settingsBefore());
    pty.sendSignal(SIGTSTP);
    ASSERT_TRUE(pty.waitFor([&] { return pty.currentSettings() == pty.settingsBefore(); }, "the settings as found"));
    pty.sendSignal(SIGCONT);
    ASSERT_TRUE(pty.waitFor([&] { return pty.currentSettings() == raw; }, "raw mode again"));
    pty.send("\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_TRUE(settingsRestored(pty));
}

// A signal that was ignored when the program started (nohup, a background
// job of a shell without job control) stays ignored: the run goes on.
TEST_F(TerminalFaults, SignalIgnoredAtStartStaysIgnored) {
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(::strsignal(signal));
        fresh(true);
        PtyOptions o = options();
        o.before = "trap '' " + std::to_string(signal);
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        pty.sendSignal(signal);
        EXPECT_TRUE(pty.stillRunningAfter(std::chrono::milliseconds(300)));
        pty.send("\r");
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
        EXPECT_TRUE(settingsRestored(pty));
    }
}

// Keys from a pipe, the screen on the terminal: the terminal keeps its own
// line discipline, so Ctrl-C there (or a kill) sends SIGINT or SIGQUIT. The
// program dies of it, but the terminal must not keep the run's scrolling
// region and colours.
TEST_F(TerminalFaults, SignalWithKeysFromAPipeResetsTheScreen) {
    const std::string fifo = dir / "keys";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        fresh(true);
        const TreeSnapshot before = snapshot();
        PtyOptions o = options();
        o.recordTerminalSettings = false;
        // Read and write, so the open does not wait for a writer and the
        // reads wait for keys that never come.
        o.before = "exec 0<> '" + fifo + "'";
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        const std::size_t beforeSignal = pty.output().size();
        pty.sendSignal(signal);
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 128 + signal);
        EXPECT_NE(pty.output().find("\033[r", beforeSignal), std::string::npos) << "scrolling region kept";
        EXPECT_NE(pty.output().find("\033[0m", beforeSignal), std::string::npos) << "colours kept";
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
        EXPECT_TRUE(treeUnchanged(dir.path(), before));
    }
}

// A real hang-up: the terminal goes away (its master side is closed) while a
// prompt waits. The program must end at once, by the hang-up, with nothing on
// disk half done. The harness keeps its terminal open, so this runs the
// program on a terminal of its own.
TEST_F(TerminalFaults, HangUpWhileAPromptWaits) {
    for (const bool login : {false, true}) {
        SCOPED_TRACE(login ? "at the menu prompt" : "at the name prompt");
        fresh(login);
        const TreeSnapshot before = snapshot();
        const std::string binary = marvaneBinary();
        const std::string ra = "RA=" + bbs;
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(sysop.c_str()) != 0) ::_exit(126);
            char* argv[] = {const_cast<char*>(binary.c_str()), const_cast<char*>("touch"),
                            const_cast<char*>(bbsRan.c_str()), nullptr};
            char* envp[] = {const_cast<char*>("TERM=xterm"), const_cast<char*>(ra.c_str()), nullptr};
            ::execve(argv[0], argv, envp);
            ::_exit(127);
        }
        const std::string prompt(login ? choicePrompt : namePrompt);
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (seen.find(prompt) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n <= 0) break;
                seen.append(buffer, static_cast<std::size_t>(n));
            }
        }
        EXPECT_NE(seen.find(prompt), std::string::npos) << seen;
        ASSERT_EQ(::write(master, "1", 1), 1);
        ::usleep(100 * 1000);
        ::close(master);

        int status = 0;
        pid_t done = 0;
        for (int tries = 0; tries < 100 && done == 0; ++tries) {
            done = ::waitpid(pid, &status, WNOHANG);
            if (done == 0) ::usleep(50 * 1000);
        }
        if (done == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "still running 5 seconds after the hang-up";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << "wait status " << status;
        }
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
        EXPECT_TRUE(treeUnchanged(dir.path(), before));
    }
}

// A reply holds at most 255 characters: each key beyond is refused with a
// beep and shown nowhere, and the saved name is exactly the first 255.
TEST_F(TerminalFaults, ReplyBeyond255CharactersIsRefusedKeyByKey) {
    std::string typed;
    for (int i = 0; i < 260; ++i) typed += static_cast<char>('a' + i % 26);
    PtyScreen pty(options());
    ASSERT_TRUE(pty.waitForText(namePrompt));
    const std::size_t promptEnd = pty.output().size();
    pty.send(typed.substr(0, 255));
    // Prompt and 255 characters: 273 cells, so the cursor ends on the fourth
    // row of the reply, column 34.
    ASSERT_TRUE(pty.waitForCursor(7, 34));
    // Typed one by one, as a person does, each refused key beeps.
    for (std::size_t k = 1; k <= 5; ++k) {
        pty.send(typed.substr(254 + k, 1));
        ASSERT_TRUE(pty.waitFor(
            [&] {
                const std::string after = pty.output().substr(promptEnd);
                return static_cast<std::size_t>(std::count(after.begin(), after.end(), '\a')) == k;
            },
            "one beep more"));
    }
    EXPECT_EQ(pty.cursorRow(), 7);
    EXPECT_EQ(pty.cursorColumn(), 34);
    EXPECT_EQ(pty.rowText(4) + pty.rowText(5) + pty.rowText(6) + pty.rowText(7),
              std::string(namePrompt) + typed.substr(0, 255));
    pty.send("\r\r");
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 0);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_EQ(readFile(roster), rosterBytes({typed.substr(0, 255)}));
}

}  // namespace
}  // namespace marvane
