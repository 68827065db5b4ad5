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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/pty_screen.h"
#include "tests/harness/screens.h"
#include "tests/support/bbs_tree.h"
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

// The sysop's tree (tests/support/bbs_tree.h), run on a terminal.
class TerminalFaults : public ::testing::Test, public BbsTree {
public:
    // An empty tree, or one with a roster of two users, a template for
    // user 1 longer than the small disk and an older exit-information record.
    void fresh(bool withRoster) {
        clear();
        if (withRoster) plantLogin({"Alice", "Bob"}, {2000}, 300);
    }

    PtyOptions options() {
        PtyOptions o = aim(PtyOptions{});
        o.recordTerminalSettings = true;
        return o;
    }

    TreeSnapshot snapshot() { return snapshotTree(dir.path()); }
};

// Terminal output without its escape sequences (ESC, then "[" and the
// parameters up to the final byte, or one byte more): the text drawn.
std::string withoutEscapes(std::string_view output) {
    std::string text;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (output[i] != '\x1B') {
            text += output[i];
            continue;
        }
        if (++i < output.size() && output[i] == '[')
            while (++i < output.size() && (output[i] < 0x40 || output[i] > 0x7E)) {
            }
    }
    return text;
}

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
    bool asNobody = false;       // run as nobody, the tree handed to it
    std::string skip;            // why the row cannot run here, when it cannot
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

// The sysop's tree (tests/support/bbs_tree.h); a row's runs are set up by
// hand, since the row changes their environment.
class FaultTable : public ::testing::TestWithParam<FaultCase>, public BbsTree {
public:
    std::string interpreter = dir / "shell";

    // An empty tree, or for a login run a roster of three users, templates
    // for users 1 and 2 and an older exit-information record.
    void makeTree(bool login) {
        if (login) plantLogin();
    }

    void runRedirectedRow(const FaultRow& row, const RunChanges& changes);
    void runOnTerminal(const FaultRow& row, const RunChanges& changes);
};

Arrange lockOn(std::string FaultTable::* file, LockKind kind) {
    return [file, kind](FaultTable& f, RunChanges&) { return std::make_unique<LockHolder>(f.*file, kind); };
}

Arrange readOnly(std::string FaultTable::* file) {
    return [file](FaultTable& f, RunChanges&) -> std::unique_ptr<LockHolder> {
        ::chmod((f.*file).c_str(), 0444);
        return nullptr;
    };
}

// Puts a directory, not empty, where the file should be.
Arrange directoryFor(std::string FaultTable::* file) {
    return [file](FaultTable& f, RunChanges&) -> std::unique_ptr<LockHolder> {
        ::unlink((f.*file).c_str());
        ::mkdir((f.*file).c_str(), 0755);
        writeFile(f.*file + "/inside", "kept");
        return nullptr;
    };
}

// Makes the file a link to /dev/full, whose writes fail with ENOSPC.
Arrange fullDiskFor(std::string FaultTable::* file) {
    return [file](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        changes.skip = fullDeviceUnusable();
        ::unlink((f.*file).c_str());
        EXPECT_EQ(::symlink("/dev/full", (f.*file).c_str()), 0);
        return nullptr;
    };
}

// Puts a FIFO, with nobody at its other end, where the file should be.
Arrange fifoFor(std::string FaultTable::* file) {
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

// Whose link a planted one is, and so who runs the program over it.
enum class LinkOwner {
    // A third user: neither the user running the program (nobody) nor the
    // owner of the directory, which others may write. Making it needs root.
    thirdUser,
    // The owner of the link's directory (nobody, as a BBS account is), over
    // a run as root: being the directory's owner gives no trust. The target
    // is a file only root may read.
    directoryOwner,
};

// `file` becomes a symbolic link to `target` (below <tmp>) that `owner`
// planted.
Arrange plantedLink(std::string FaultTable::* file, std::string target, LinkOwner owner) {
    return [file, target, owner](FaultTable& f, RunChanges& changes) -> std::unique_ptr<LockHolder> {
        const UnprivilegedRunner runner = unprivilegedRunner();
        const bool byThirdUser = owner == LinkOwner::thirdUser;
        if (byThirdUser && !runner.otherUid) {
            changes.skip = "a link owned by a third user needs root to make";
            return nullptr;
        }
        if (!byThirdUser && !runner.asNobody) {
            changes.skip = "a run as root over a directory another account owns needs root";
            return nullptr;
        }
        const std::string link = f.*file;
        const std::string directory = std::filesystem::path(link).parent_path();
        ::mkdir((f.dir / "elsewhere").c_str(), byThirdUser ? 0755 : 0700);
        writeFile(f.dir / "elsewhere/victim", "VICTIM-BYTES");
        if (!byThirdUser) ::chmod((f.dir / "elsewhere/victim").c_str(), 0600);
        ::unlink(link.c_str());
        EXPECT_EQ(::symlink((f.dir / target).c_str(), link.c_str()), 0);
        if (byThirdUser) {
            handTreeTo(runner, f.dir.path());
            ::chmod(directory.c_str(), 0777);
            ::lchown(link.c_str(), *runner.otherUid, *runner.otherUid);
            changes.asNobody = true;
        } else {
            EXPECT_EQ(::lchown(directory.c_str(), runner.uid, runner.gid), 0);
            EXPECT_EQ(::lchown(link.c_str(), runner.uid, runner.gid), 0);
        }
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
        changes.skip =
            "AddressSanitizer reserves far more address space than any limit leaves, "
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
        {"roster under an fcntl write lock", Stage::startUp, lockOn(&F::roster, LockKind::recordExclusive), "\n",
         "Permission denied", both},
        {"roster under an fcntl read lock", Stage::startUp, lockOn(&F::roster, LockKind::recordShared), "\n",
         "Permission denied", redirected},
        {"roster under flock LOCK_EX", Stage::startUp, lockOn(&F::roster, LockKind::flockExclusive), "\n",
         "Permission denied", both},
        {"roster under flock LOCK_SH", Stage::startUp, lockOn(&F::roster, LockKind::flockShared), "\n",
         "Permission denied", redirected},
        // Another program holding the file is a sharing violation, whatever
        // the open asked for.
        {"roster under a lease", Stage::startUp, lockOn(&F::roster, LockKind::lease), "\n", "Permission denied", both},
        {"roster is a directory", Stage::startUp, directoryFor(&F::roster), "\n", "Path/File access error", both},
        {"roster is a FIFO", Stage::startUp, fifoFor(&F::roster), "\n", "Path/File access error", both},
        // Read before the menu is shown.
        {"roster line beyond the memory limit", Stage::startUp, rosterBeyondMemory(), "\n", "Out of memory", both},

        // The template, opened before the exit-information file is touched.
        {"template under an fcntl write lock", Stage::login, lockOn(&F::templ, LockKind::recordExclusive), "1\n",
         "Permission denied", both},
        {"template under flock LOCK_EX", Stage::login, lockOn(&F::templ, LockKind::flockExclusive), "1\n",
         "Permission denied", both},
        {"template is a directory", Stage::login, directoryFor(&F::templ), "1\n", "Path/File access error", both},
        {"template is a FIFO", Stage::login, fifoFor(&F::templ), "1\n", "Path/File access error", redirected},
        {"no template for the choice", Stage::login, nothing(), "4\n", "File not found", redirected},

        // The exit-information file.
        {"exit info under an fcntl write lock", Stage::login, lockOn(&F::exitInfo, LockKind::recordExclusive), "1\n",
         "Permission denied", both},
        {"exit info under flock LOCK_EX", Stage::login, lockOn(&F::exitInfo, LockKind::flockExclusive), "1\n",
         "Permission denied", both},
        // A shared lock lets the binary open fall back to reading; its first
        // write is then refused.
        {"exit info under an fcntl read lock", Stage::login, lockOn(&F::exitInfo, LockKind::recordShared), "1\n",
         "Permission denied", redirected},
        {"exit info under flock LOCK_SH", Stage::login, lockOn(&F::exitInfo, LockKind::flockShared), "1\n",
         "Permission denied", redirected},
        {"exit info under a lease", Stage::login, lockOn(&F::exitInfo, LockKind::lease), "1\n", "Permission denied",
         redirected},
        {"read-only exit info", Stage::login, readOnly(&F::exitInfo), "1\n", "Path/File access error", both},
        {"exit info is a directory", Stage::login, directoryFor(&F::exitInfo), "1\n", "Path/File access error", both},
        {"exit info is a FIFO", Stage::login, fifoFor(&F::exitInfo), "1\n", "Path/File access error", both},
        // A link someone else planted is not followed for writing, nor to
        // create the file it points to.
        {"exit info a link someone else planted", Stage::login,
         plantedLink(&F::exitInfo, "elsewhere/victim", LinkOwner::thirdUser), "1\n", "Path/File access error", both},
        {"exit info a dangling link someone else planted", Stage::login,
         plantedLink(&F::exitInfo, "elsewhere/new", LinkOwner::thirdUser), "1\n", "Path/File access error", redirected},
        {"roster a link someone else planted", Stage::startUp,
         plantedLink(&F::roster, "elsewhere/victim", LinkOwner::thirdUser), "\n", "Path/File access error", redirected},
        // Run as root over directories that another account owns: that
        // account's links are not followed, neither to write over a file of
        // root's nor to copy one into the record.
        {"exit info a link of the directory's owner, run as root", Stage::login,
         plantedLink(&F::exitInfo, "elsewhere/victim", LinkOwner::directoryOwner), "1\n", "Path/File access error",
         both},
        {"exit info a dangling link of the directory's owner, run as root", Stage::login,
         plantedLink(&F::exitInfo, "elsewhere/new", LinkOwner::directoryOwner), "1\n", "Path/File access error",
         redirected},
        {"template a link of the directory's owner, run as root", Stage::login,
         plantedLink(&F::templ, "elsewhere/victim", LinkOwner::directoryOwner), "1\n", "Path/File access error", both},
        {"roster a link of the directory's owner, run as root", Stage::startUp,
         plantedLink(&F::roster, "elsewhere/victim", LinkOwner::directoryOwner), "\n", "Path/File access error",
         redirected},
        {"exit info on a full disk", Stage::login, fullDiskFor(&F::exitInfo), "1\n", "Disk full", both},
        {"RA names a missing directory", Stage::login, raNames("/missing"), "1\n", "Path not found", both},
        {"RA names a directory below a missing one", Stage::login, raNames("/missing/deeper"), "1\n", "Path not found",
         redirected},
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
        {"input ends in the middle of the first name", Stage::setup, nothing(), "Ali", "Input past end of file",
         redirected},
        {"input ends in the middle of the second name", Stage::setup, nothing(), "Alice\nBo", "Input past end of file",
         redirected},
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
    for (const char c : std::string_view(info.param.row->name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + (info.param.runner == Runner::redirected ? "_redirected" : "_terminal");
}

TEST_P(FaultTable, IsReportedAndLosesNothing) {
    const FaultRow& row = *GetParam().row;
    makeTree(row.stage != Stage::setup);
    RunChanges changes;
    changes.environment["RA"] = bbs;
    const std::unique_ptr<LockHolder> lock = row.arrange(*this, changes);
    if (!changes.skip.empty()) GTEST_SKIP() << changes.skip;
    if (GetParam().runner == Runner::redirected) runRedirectedRow(row, changes);
    else runOnTerminal(row, changes);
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

// A termination while the roster is being saved, on a terminal, each write
// held up by strace: the signal waits for the roster to be whole, then ends
// the run by it, the terminal as it was.
TEST_F(TerminalFaults, TerminationInTheMiddleOfTheSave) {
    if (std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";
    const std::string trace = dir / "trace";
    PtyOptions o = options();
    // LeakSanitizer (in the sanitizers' build) cannot work under ptrace.
    o.environment["ASAN_OPTIONS"] = "detect_leaks=0";
    o.before = "set -- strace -f -o '" + trace + "' -e trace=pwrite64 -e inject=pwrite64:delay_exit=300000 \"$@\"";
    std::vector<std::string> names;
    for (char c = 'A'; c < 'A' + 10; ++c) names.push_back(std::string(180, c));
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText(namePrompt));
    for (const std::string& name : names) pty.send(name + "\r");
    pty.send("\r");
    // The start-up check created and removed an empty roster before.
    ASSERT_TRUE(pty.waitFor(
        [&] {
            try {
                return fileExists(roster) && !readFile(roster).empty();
            } catch (const std::exception&) {
                return false;
            }
        },
        "the first write-out"));
    const pid_t program = static_cast<pid_t>(std::atoi(readFile(trace).c_str()));
    ASSERT_GT(program, 0);
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    ASSERT_TRUE(pty.waitForExit());
    EXPECT_EQ(pty.exitStatus(), 128 + SIGTERM);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_EQ(readFile(roster), rosterBytes(names)) << "the roster is torn";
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

// Stopped (SIGTSTP) while a prompt waits. In a foreground group of its own,
// as a job-control shell runs it, the program stops: the terminal is as
// found while it is stopped and raw again once it goes on. As the leader of
// its own session (exec in a login shell, a tmux window, ssh -t), its group
// is orphaned and the kernel discards the stop: the terminal must go back
// to raw at once, not stay cooked with echo and Ctrl-C as a signal. Either
// way the run then ends as usual. The scrolling region set again is the one
// the run set: rows 1-24, or all rows of a terminal that has fewer.
TEST_F(TerminalFaults, StopWhileAPromptWaits) {
    struct Row {
        const char* name;
        bool foregroundGroup;
        std::string before;  // shell text before the program
        bool stops;
        int terminalRows;
    } rows[] = {
        {"in a foreground group of its own", true, "", true, 25},
        {"in an orphaned group, under setsid", false, "set -- setsid \"$@\"", false, 25},
        {"on a terminal of 20 rows", true, "", true, 20},
        {"in an orphaned group on a terminal of 20 rows", false, "set -- setsid \"$@\"", false, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The scrolling region that SIGCONT's handler, or the handler of a
        // stop that did not happen, sets again.
        const std::string regionAgain = "\0337\033[1;" + std::to_string(std::min(24, row.terminalRows)) + "r\0338";
        fresh(true);
        PtyOptions o = options();
        o.foregroundGroup = row.foregroundGroup;
        o.before = row.before;
        o.rows = row.terminalRows;
        PtyScreen pty(o);
        ASSERT_TRUE(pty.waitForText(choicePrompt));
        const std::string raw = pty.currentSettings();
        ASSERT_NE(raw, pty.settingsBefore());
        const std::size_t beforeStop = pty.output().size();
        pty.sendSignal(SIGTSTP);
        if (row.stops) {
            ASSERT_TRUE(pty.waitFor([&] { return pty.programStopped(); }, "the program stopped"));
            EXPECT_EQ(pty.currentSettings(), pty.settingsBefore());
            pty.sendSignal(SIGCONT);
        }
        ASSERT_TRUE(pty.waitFor([&] { return pty.output().find(regionAgain, beforeStop) != std::string::npos; },
                                "the scrolling region set again"));
        EXPECT_FALSE(pty.programStopped());
        EXPECT_EQ(pty.currentSettings(), raw) << "the run goes on in cooked mode";
        pty.send("\r");
        ASSERT_TRUE(pty.waitForExit());
        EXPECT_EQ(pty.exitStatus(), 0);
        EXPECT_TRUE(settingsRestored(pty));
    }
}

// ---------------------------------------------------------------- the host refuses the run

// A terminal that refuses raw mode: the run stops before drawing anything
// (a run in cooked mode would echo keys and take Ctrl-C as a signal), with
// "Device I/O error" in module CONSOLE, the terminal as it was.
TEST_F(TerminalFaults, TerminalThatRefusesRawModeStopsBeforeDrawing) {
    // The refusal is a seccomp filter's.
    if (const std::string why = testing::seccompRefused(); !why.empty()) GTEST_SKIP() << why;
    fresh(true);
    const TreeSnapshot before = snapshot();
    PtyOptions o = options();
    o.settingsRefused = true;
    PtyScreen pty(o);
    ASSERT_TRUE(pty.waitForText(keyWait));
    const int report = reportRow(pty, "Device I/O error");
    ASSERT_NE(report, 0) << pty.dump();
    EXPECT_EQ(pty.rowText(report), "Device I/O error in module CONSOLE  at address 0000:0005");
    EXPECT_FALSE(pty.contains("Marvane Version")) << pty.dump();
    EXPECT_EQ(pty.currentSettings(), pty.settingsBefore());
    // Keys typed during the key wait's pause are thrown away; cooked, the
    // terminal hands over a key with its line.
    ASSERT_TRUE(pty.stillRunningAfter(std::chrono::milliseconds(1000)));
    ASSERT_TRUE(pty.sendUntilExit("q\r"));
    EXPECT_EQ(pty.exitStatus(), 1);
    EXPECT_TRUE(settingsRestored(pty));
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    EXPECT_TRUE(treeUnchanged(dir.path(), before));
}

// The wait for the BBS. SIGCHLD inherited as ignored would have the kernel
// reap the BBS, and the wait fail with ECHILD after it ran: it is at its
// default for the run, and the run ends normally. A wait that fails all the
// same (EIO injected by strace) is "Device I/O error" in module PROCESS: the
// run cannot say that the BBS has ended.
TEST_F(TerminalFaults, TheWaitForTheBbs) {
    const bool traceable = std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
    struct Row {
        const char* name;
        std::vector<int> ignored;
        std::vector<std::string> wrapper;
        int exitStatus;
        std::string report;  // empty: none
    } rows[] = {
        {"SIGCHLD ignored at start", {SIGCHLD}, {}, 0, ""},
        {"the wait fails",
         {},
         {"strace", "-o", "/dev/null", "-e", "trace=wait4", "-e", "inject=wait4:error=EIO"},
         1,
         "Device I/O error in module PROCESS  at address 0000:0005"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.wrapper.empty() && !traceable) {
            std::cout << "skipped: strace cannot trace here\n";
            continue;
        }
        fresh(true);
        RunOptions o = aim(RunOptions{});
        o.input = "1\n";
        o.ignoredSignals = row.ignored;
        o.wrapper = row.wrapper;
        const RedirectedRun run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output << run.errors;
        EXPECT_TRUE(fileExists(bbsRan)) << "the BBS did not run";
        if (row.report.empty()) {
            EXPECT_EQ(run.output.find(" in module "), std::string::npos) << run.output;
        } else {
            EXPECT_TRUE(endsWithFatalReport(run.output, row.report.substr(0, row.report.find(" in module "))))
                << run.output;
            EXPECT_NE(run.output.find(row.report), std::string::npos) << run.output;
        }
        EXPECT_EQ(readFile(exitInfo), patternBytes(2000, 'a'));
    }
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
        // Reads the terminal until `done` holds, at most 5 seconds.
        const auto readUntil = [&](const std::function<bool()>& done) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done() && std::chrono::steady_clock::now() < deadline) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 100) > 0) {
                    char buffer[4096];
                    const ssize_t n = ::read(master, buffer, sizeof buffer);
                    if (n <= 0) break;
                    seen.append(buffer, static_cast<std::size_t>(n));
                }
            }
            return done();
        };
        EXPECT_TRUE(readUntil([&] { return seen.find(prompt) != std::string::npos; })) << seen;
        // The key has been read once the program echoes it: the text after
        // the prompt, without its escape sequences, holds the "1".
        const std::size_t typedAt = seen.find(prompt) + prompt.size();
        ASSERT_EQ(::write(master, "1", 1), 1);
        EXPECT_TRUE(readUntil([&] {
            return typedAt <= seen.size() && withoutEscapes(seen.substr(typedAt)).find('1') != std::string::npos;
        })) << seen;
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
