// The real program under the faults a host can throw at it, with standard
// input and output redirected, beyond the fault table that both runners share
// (faults_test.cpp): a full disk for real and by a size limit, dangling
// links, an output whose reader went away, and inputs far larger than any
// operator would type. Each failing run must report exactly what went wrong,
// end with status 1, leave the BBS unstarted and leave every file of the
// operator as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/bbs_tree.h"
#include "tests/support/fault_tools.h"
#include "tests/support/fixtures.h"
#include "tests/support/lock_holder.h"
#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using namespace testing;

// The sysop's tree (tests/support/bbs_tree.h), run redirected.
class RedirectedFaults : public ::testing::Test, public BbsTree {
public:
    // Rows that start over from an empty <tmp>, or mount a disk of their
    // own, call it again.
    void SetUp() override { makeDirectories(); }

    // A roster of three users, templates for users 1 and 2 and an older
    // exit-information record.
    void loginTree() { plantLogin(); }

    RunOptions options(std::string input) {
        RunOptions o = aim(RunOptions{});
        o.input = std::move(input);
        return o;
    }

    // The whole tree: the operator's files and the BBS's.
    TreeSnapshot snapshot() { return snapshotTree(dir.path()); }
};

// A read-only exit-information record is only refused at the first write, so
// a template too short to copy starts the BBS as usual, the record untouched.
TEST_F(RedirectedFaults, ReadOnlyExitInfoWithAShortTemplateStillStartsTheBbs) {
    loginTree();
    ::chmod(exitInfo.c_str(), 0444);
    const TreeSnapshot before = snapshot();
    const RedirectedRun run = runRedirected(options("2\n"));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_TRUE(fileExists(bbsRan));
    EXPECT_TRUE(treeUnchanged(dir.path(), before, {"bbs-ran"}));
}

// A disk that fills up while the roster is saved: "Disk full", and the
// half-written roster is cut back to nothing, so that the next run is a
// setup run again instead of a login run over a torn roster.
TEST_F(RedirectedFaults, FullDiskWhileSavingTheRosterLeavesNoTornRoster) {
    std::vector<std::string> names;
    std::string input;
    for (int k = 1; k <= 10; ++k) {
        names.push_back(std::string(200, static_cast<char>('A' + k)));
        input += names.back() + "\n";
    }
    const std::size_t whole = rosterBytes(names).size();  // about 2 KB: several 512-byte write-outs
    struct Row {
        const char* name;
        long long limit;
        bool signalDefault = false;  // SIGXFSZ at its default action, as ulimit -f leaves it
    } rows[] = {
        {"nothing fits", 0},
        {"the first write-out is cut short", 100},
        {"a later write-out is cut short", 1000},
        {"only the last byte does not fit (written out at close)", static_cast<long long>(whole) - 1},
        {"a later write-out is cut short, SIGXFSZ at its default", 1000, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        RunOptions o = options(input);
        o.fileSizeLimit = row.limit;
        o.fileSizeSignalDefault = row.signalDefault;
        const TreeSnapshot before = snapshot();

        const RedirectedRun run = runRedirected(o);

        EXPECT_TRUE(endsWithFatalReport(run.output, "Disk full"));
        EXPECT_EQ(run.output.find("Setup Saved"), std::string::npos);
        EXPECT_EQ(run.exitStatus, 1);
        ASSERT_TRUE(fileExists(roster));
        EXPECT_EQ(readFile(roster), "");
        EXPECT_TRUE(treeUnchanged(dir.path(), before, {"sysop/MARVANE.DAT"}));

        // The next run, with room on the disk, asks for the names again.
        const RedirectedRun next = runRedirected(options("Alice\n\n"));
        EXPECT_EQ(next.exitStatus, 0);
        EXPECT_NE(next.output.find("Marvane Version 1.10 Setup."), std::string::npos) << next.output;
        EXPECT_EQ(readFile(roster), rosterBytes({"Alice"}));
    }

    // With exactly enough room the roster is saved whole.
    std::remove(roster.c_str());
    RunOptions o = options(input);
    o.fileSizeLimit = static_cast<long long>(whole);
    const RedirectedRun run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(roster), rosterBytes(names));
}

// A disk that fills up during the copy: "Disk full", the BBS not started, the
// roster and the templates untouched; what did fit of the record holds the
// template's bytes, and the rest of the older record is still there.
TEST_F(RedirectedFaults, FullDiskDuringTheCopyStopsBeforeTheBbs) {
    struct Row {
        const char* name;
        std::size_t templateSize;
        std::size_t oldSize;  // 0: no record before the run
        long long limit;
    } rows[] = {
        {"no room at all, no record before", 1000, 0, 0},
        {"room for part of a large template", 200000, 0, 100000},
        {"over a longer record, room for part", 200000, 300000, 150000},
        {"a longer template than the old record, room for the old size", 4096, 1000, 1000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loginTree();
        const std::string templ = patternBytes(row.templateSize, 't');
        const std::string old = patternBytes(row.oldSize, 'o');
        writeFile(sysop + "/01.DAT", templ);
        ::unlink(exitInfo.c_str());
        if (row.oldSize) writeFile(exitInfo, old);
        std::remove(bbsRan.c_str());
        RunOptions o = options("1\n");
        o.fileSizeLimit = row.limit;
        const TreeSnapshot before = snapshot();

        const RedirectedRun run = runRedirected(o);

        EXPECT_TRUE(endsWithFatalReport(run.output, "Disk full"));
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
        EXPECT_TRUE(treeUnchanged(dir.path(), before, {"bbs/EXITINFO.BBS"}));
        ASSERT_TRUE(fileExists(exitInfo));
        const std::string now = readFile(exitInfo);
        const std::size_t limit = static_cast<std::size_t>(row.limit);
        EXPECT_EQ(now.size(), std::max(row.oldSize, std::min(limit, row.templateSize)));
        EXPECT_EQ(now.substr(0, std::min(limit, now.size())), templ.substr(0, std::min(limit, now.size())));
        if (now.size() > limit) {
            EXPECT_TRUE(now.substr(limit) == old.substr(limit)) << "the old tail changed";
        }
    }
}

// A disk that is full for real: no room for bytes (ENOSPC on a write:
// "Disk full") or no inode left for a new file (ENOSPC on a create: "Too many
// files"), on a small file system of its own.
TEST_F(RedirectedFaults, RealFullDisk) {
    std::string names;
    for (char c : {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}) names += std::string(200, c) + "\n";
    struct Row {
        const char* name;
        bool rosterOnDisk;  // the small disk is the current directory; else RA
        bool noInodes;      // else no room for bytes
        std::string input;
        std::string message;
        std::string changed;  // the one entry the run may change
    } rows[] = {
        {"no room for the roster's bytes", true, false, names + "\n", "Disk full", "sysop/MARVANE.DAT"},
        {"no inode for the roster", true, true, names + "\n", "Too many files", ""},
        {"no inode for the exit info", false, true, "1\n", "Too many files", ""},
        {"no room for the copy", false, false, "1\n", "Disk full", "bbs/EXITINFO.BBS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(sysop);
        std::filesystem::remove_all(bbs);
        std::filesystem::remove(bbsRan);
        const SmallDisk disk(row.rosterOnDisk ? sysop : bbs, 16 * 1024, 16);
        if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
        SetUp();
        const std::string bigTemplate = patternBytes(20000, 'q');
        if (!row.rosterOnDisk) {
            loginTree();
            writeFile(sysop + "/01.DAT", bigTemplate);
            if (row.noInodes) ::unlink(exitInfo.c_str());
            else writeFile(exitInfo, "OLD-RECORD");
        }
        if (row.noInodes) disk.fillInodes();
        else disk.fillData();
        const TreeSnapshot before = snapshot();

        const RedirectedRun run = runRedirected(options(row.input));

        EXPECT_TRUE(endsWithFatalReport(run.output, row.message));
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
        EXPECT_TRUE(treeUnchanged(dir.path(), before, {row.changed}));
        if (row.changed == "sysop/MARVANE.DAT") {
            // Cut back to nothing, so the next run, on the same full disk,
            // is a setup run again.
            EXPECT_EQ(readFile(roster), "");
            const RedirectedRun next = runRedirected(options("\n"));
            EXPECT_NE(next.output.find("Enter a blank line when finished."), std::string::npos) << next.output;
            EXPECT_NE(next.output.find("Config Invalid, Exiting.."), std::string::npos) << next.output;
        }
        if (row.changed == "bbs/EXITINFO.BBS") {
            const std::string now = readFile(exitInfo);
            EXPECT_LT(now.size(), bigTemplate.size());
            EXPECT_TRUE(now == bigTemplate.substr(0, now.size())) << "what fitted is not the template's start";
        }
    }
}

// A symbolic link whose file does not exist yet (the record kept on another
// disk that was cleared): the file is created through the link, as a shell's
// redirection would, and the link stays. A link into a missing directory is
// a missing path.
TEST_F(RedirectedFaults, DanglingSymbolicLinks) {
    struct Row {
        const char* name;
        const char* target;  // relative to <tmp>
        bool toRoster;       // the link is MARVANE.DAT; else EXITINFO.BBS
        std::string input;
        std::string message;  // empty: the run ends normally
        int exitStatus;
    } rows[] = {
        {"exit info links to a missing file", "elsewhere/EXITINFO.REC", false, "1\n", "", 0},
        {"exit info links into a missing directory", "gone/EXITINFO.REC", false, "1\n", "Path not found", 1},
        {"roster links to a missing file", "elsewhere/ROSTER.TXT", true, "\n", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.path());
        ::mkdir(dir.path().c_str(), 0755);
        SetUp();
        ::mkdir((dir / "elsewhere").c_str(), 0755);
        if (!row.toRoster) loginTree();
        const std::string link = row.toRoster ? roster : exitInfo;
        const std::string target = dir / row.target;
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        const TreeSnapshot before = snapshot();

        const RedirectedRun run = runRedirected(options(row.input));

        EXPECT_EQ(run.exitStatus, row.exitStatus) << run.output;
        if (!row.message.empty()) {
            EXPECT_TRUE(endsWithFatalReport(run.output, row.message));
            EXPECT_TRUE(treeUnchanged(dir.path(), before));
        }
        if (row.toRoster) {
            // An empty roster: the setup run, whose empty reply leaves an
            // empty roster file of its own in place of the link.
            EXPECT_NE(run.output.find("Config Invalid, Exiting.."), std::string::npos) << run.output;
            EXPECT_EQ(readFile(roster), "");
        } else if (row.message.empty()) {
            EXPECT_TRUE(fileExists(bbsRan));
            EXPECT_EQ(readFile(target), patternBytes(300, 'a'));
            EXPECT_TRUE(treeUnchanged(dir.path(), before, {"bbs-ran", row.target}));
        }
    }
}

// Links the sysop made keep working where others may write: a link owned by
// the user running the program, or by root, is followed, also to create the
// file it points to. Run unprivileged, in a directory others may write.
TEST_F(RedirectedFaults, LinksTheSysopMadeAreFollowed) {
    const UnprivilegedRunner runner = unprivilegedRunner();
    struct Row {
        const char* name;
        bool ownedByRoot;  // else by the runner
        bool targetExists;
    } rows[] = {
        {"the runner's own link", false, true},
        {"the runner's own dangling link", false, false},
        {"root's link", true, true},
        {"root's dangling link", true, false},
    };
    bool skipped = false;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.ownedByRoot && !runner.asNobody) {
            skipped = true;
            continue;
        }
        std::filesystem::remove_all(dir.path());
        ::mkdir(dir.path().c_str(), 0755);
        SetUp();
        loginTree();
        ::mkdir((dir / "records").c_str(), 0755);
        const std::string target = dir / "records/EXITINFO.REC";
        if (row.targetExists) writeFile(target, patternBytes(500, 'o'));
        ::unlink(exitInfo.c_str());
        ASSERT_EQ(::symlink(target.c_str(), exitInfo.c_str()), 0);
        handTreeTo(runner, dir.path());
        ::chmod(bbs.c_str(), 0777);
        if (row.ownedByRoot) ::lchown(exitInfo.c_str(), 0, 0);
        RunOptions o = options("1\n");
        o.asNobody = runner.asNobody;
        const RedirectedRun run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(fileExists(bbsRan));
        ASSERT_TRUE(fileExists(target));
        EXPECT_EQ(readFile(target).substr(0, 300), patternBytes(300, 'a'));
        EXPECT_EQ(::access(exitInfo.c_str(), F_OK), 0);
    }
    if (skipped) GTEST_SKIP() << "the other rows passed; a link of root's for another runner needs root to make";
}

// ---------------------------------------------------------------- two at once

// A traced run: LeakSanitizer (in the sanitizers' build) cannot work under
// ptrace and would fail every traced run at its end.
RunOptions traced(RunOptions options, std::vector<std::string> strace) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.environment["ASAN_OPTIONS"] = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    options.wrapper = std::move(strace);
    return options;
}

// A run slowed down by strace's system-call delay injection, in the
// background, so that a second process meets it in the middle of a copy or
// a save: a real overlap, not a race of sleeps.
class SlowRun {
public:
    // Every call of `syscall` (pwrite64 for the copy, write for the save,
    // unlink and unlinkat for the start-up check: a comma-separated set)
    // waits `delayMs` when it returns, or before it runs for `delayBefore`.
    // From the `from`-th call on (the first being 1).
    SlowRun(RunOptions options, const std::string& syscall, int delayMs, const std::string& trace,
            bool delayBefore = false, int from = 1) {
        const std::string delay = delayBefore ? ":delay_enter=" : ":delay_exit=";
        options = traced(std::move(options), {"strace", "-f", "-o", trace, "-e", "trace=" + syscall, "-e",
                                              "inject=" + syscall + delay + std::to_string(delayMs * 1000) +
                                                  ":when=" + std::to_string(from) + "+"});
        run_ = std::async(std::launch::async, [options] { return runRedirected(options); });
    }
    RedirectedRun finish() { return run_.get(); }

private:
    std::future<RedirectedRun> run_;
};

// A run stopped by strace at a system call (the signal comes as the call
// returns), in the background, until continueRun(): a real overlap that no
// loaded machine can outrun.
class StoppedRun {
public:
    // Calls on the file `path` alone count.
    StoppedRun(RunOptions options, const std::string& syscall, const std::string& path, const std::string& trace,
               int when = 1) {
        std::remove(trace.c_str());  // a row before's, which would read as stopped already
        options = traced(std::move(options), {"strace", "-f", "-o", trace, "-P", path, "-e", "trace=" + syscall, "-e",
                                              "inject=" + syscall + ":signal=STOP:when=" + std::to_string(when)});
        trace_ = trace;
        run_ = std::async(std::launch::async, [options] { return runRedirected(options); });
    }
    // Whether the run has stopped there (within 10 seconds).
    bool stopped() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(trace_);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (text.find("stopped by SIGSTOP") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // The traced program: the first pid in strace's -f output.
    pid_t pid() const {
        std::ifstream in(trace_);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return static_cast<pid_t>(std::atoi(text.c_str()));
    }
    void resume() const { ::kill(pid(), SIGCONT); }
    RedirectedRun finish() { return run_.get(); }
    RedirectedRun continueRun() {
        resume();
        return finish();
    }

private:
    std::string trace_;
    std::future<RedirectedRun> run_;
};

// Waits until `done` holds, at most 10 seconds.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A file's bytes, or nothing when it is not there (or no longer: a run's
// start-up check may make an empty roster and remove it again at any time).
std::string bytesIfThere(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool straceWorks() { return std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0; }

// While a login run copies its template over the record: a second login run
// for another user is refused and changes nothing; a node that takes a lock
// without waiting does not get one; a node that waits for a shared lock to
// read the record reads it whole, never half written.
TEST_F(RedirectedFaults, WhileTheCopyRuns) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const std::size_t size = 1 << 20;  // four 256 KiB transfers
    const std::string first(size, 'A');
    enum class Second { loginRun, nodeProbes, nodeReads };
    struct Row {
        const char* name;
        Second second;
    } rows[] = {
        {"a second login run", Second::loginRun},
        {"a node that does not wait for the lock", Second::nodeProbes},
        {"a node that reads under a shared record lock", Second::nodeReads},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loginTree();
        writeFile(sysop + "/01.DAT", first);
        writeFile(sysop + "/02.DAT", std::string(size, 'B'));
        writeFile(exitInfo, std::string(size, 'o'));
        std::remove(bbsRan.c_str());
        // Mid-copy, held there: the first transfer is in the record.
        StoppedRun slow(options("1\n"), "pwrite64", exitInfo, dir / "trace");
        ASSERT_TRUE(slow.stopped());
        ASSERT_EQ(readFile(exitInfo)[0], 'A');
        switch (row.second) {
        case Second::loginRun: {
            RunOptions o = options("2\n");
            o.arguments = {"touch", dir / "second-bbs-ran"};
            const RedirectedRun second = runRedirected(o);
            EXPECT_TRUE(endsWithFatalReport(second.output, "Permission denied")) << second.output;
            EXPECT_EQ(second.exitStatus, 1);
            EXPECT_FALSE(fileExists(dir / "second-bbs-ran")) << "the second BBS was started";
            break;
        }
        case Second::nodeProbes:
            for (const LockKind kind :
                 {LockKind::recordShared, LockKind::recordExclusive, LockKind::flockShared, LockKind::flockExclusive})
                EXPECT_FALSE(othersCanLock(exitInfo, kind)) << lockKindName(kind);
            break;
        case Second::nodeReads: {
            LockedReader node(exitInfo, LockKind::recordShared);
            ASSERT_TRUE(node.waitsForTheLock()) << "the record was not locked while it was written";
            slow.resume();
            const LockedReader::Result read = node.result();
            EXPECT_TRUE(read.waited) << "the record was not locked while it was written";
            EXPECT_TRUE(read.bytes == first) << "the node read a record half written";
            break;
        }
        }
        slow.resume();
        const RedirectedRun run = slow.finish();
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(fileExists(bbsRan));
        EXPECT_TRUE(readFile(exitInfo) == first) << "the record is not the first run's template";
    }
}

// Two runs in one directory without a roster: a setup run while another one
// is saving is refused at its start-up check, and the roster is the first
// one's, whole, from its one write on. A setup run that starts while another
// run's start-up check holds an empty roster it is about to remove is
// refused too, instead of saving a roster that the check then deletes.
TEST_F(RedirectedFaults, TwoSetupRunsInOneDirectory) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const std::vector<std::string> names = {std::string(200, 'A'), std::string(200, 'B'), std::string(200, 'C')};
    std::string typed;
    for (const std::string& name : names) typed += name + "\n";
    typed += "\n";
    struct Row {
        const char* name;
        std::string stopAt;  // the first run stops as this call returns
        std::string firstInput;
        std::string whileStopped;  // the roster while the first run is stopped
        std::string roster;        // the roster in the end
    } rows[] = {
        // The save's flush comes after its one write: all of it is there.
        {"the second starts while the first saves", "fsync", typed, rosterBytes(names), rosterBytes(names)},
        // The start-up check's read found the roster empty; both locks held.
        {"the second starts while the first is about to remove an empty roster", "pread64", "\n", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        std::remove((dir / "trace").c_str());
        StoppedRun first(options(row.firstInput), row.stopAt, roster, dir / "trace");
        ASSERT_TRUE(first.stopped());
        EXPECT_EQ(bytesIfThere(roster), row.whileStopped);
        const RedirectedRun second = runRedirected(options("Zed\n\n"));
        EXPECT_TRUE(endsWithFatalReport(second.output, "Permission denied")) << second.output;
        EXPECT_EQ(second.output.find("Setup Saved"), std::string::npos) << second.output;
        EXPECT_EQ(second.exitStatus, 1);
        const RedirectedRun done = first.continueRun();
        EXPECT_EQ(done.exitStatus, row.roster.empty() ? 1 : 0) << done.output;
        ASSERT_TRUE(fileExists(roster));
        EXPECT_EQ(readFile(roster), row.roster);
    }
}

// The start-up check found the roster empty, and before it could remove it
// the name came to lead to another roster (another run's, saved since). The
// check starts again from its first open and finds that roster: the run is
// a login run, and no setup cuts the other roster.
TEST_F(RedirectedFaults, TheStartUpCheckStartsAgainWhenTheNameLeadsElsewhere) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    writeFile(roster, "");
    StoppedRun first(options("\n"), "pread64", roster, dir / "trace");
    ASSERT_TRUE(first.stopped());
    const std::string aside = sysop + "/ASIDE";
    ASSERT_EQ(::rename(roster.c_str(), aside.c_str()), 0);
    writeFile(roster, rosterBytes({"Alice", "Bob"}));
    const RedirectedRun run = first.continueRun();
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_NE(run.output.find("(02) Bob"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Config Invalid"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(roster), rosterBytes({"Alice", "Bob"}));
    EXPECT_EQ(readFile(aside), "");
}

// A setup run whose every call on the roster is slowed down, while other
// runs start one after another: each of those runs only the start-up check
// (its keys end at once). However they meet, a "Setup Saved." has the
// roster behind it, a refusal is "Permission denied", and no open that
// creates the roster says "File not found".
TEST_F(RedirectedFaults, StartUpChecksWhileASetupRunSaves) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const std::vector<std::string> names = {"Alice", "Bob"};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::remove(roster.c_str());
        RunOptions o = traced(options("Alice\nBob\n\n"),
                              {"strace", "-f", "-o", dir / "trace", "-P", roster, "-e", "inject=all:delay_exit=20000"});
        auto setup = std::async(std::launch::async, [o] { return runRedirected(o); });
        int others = 0;
        while (setup.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && others < 200) {
            const RedirectedRun other = runRedirected(options(""));
            ++others;
            EXPECT_EQ(other.output.find("File not found"), std::string::npos) << other.output;
            EXPECT_TRUE(endsWithFatalReport(other.output, "Input past end of file") ||
                        endsWithFatalReport(other.output, "Permission denied"))
                << other.output;
            EXPECT_EQ(other.exitStatus, 1);
        }
        const RedirectedRun run = setup.get();
        EXPECT_EQ(run.output.find("File not found"), std::string::npos) << run.output;
        if (run.output.find("Setup Saved.") != std::string::npos) {
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(bytesIfThere(roster), rosterBytes(names)) << "saved, yet the roster is not there";
        } else {
            EXPECT_TRUE(endsWithFatalReport(run.output, "Permission denied")) << run.output;
            EXPECT_EQ(run.exitStatus, 1);
        }
    }
}

// Killed at each write of a save (strace kills it as the write returns):
// the roster is all there or not there at all, never some of its lines, and
// the next run either lists every user or is a setup run again.
TEST_F(RedirectedFaults, KilledWhileSavingLeavesNoTornRoster) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    std::vector<std::string> names;
    std::string typed;
    for (char c = 'A'; c < 'A' + 10; ++c) {
        names.push_back(std::string(251, c));
        typed += names.back() + "\n";
    }
    typed += "\n";
    // What the save writes to the roster, counted in a run that nobody
    // disturbs.
    std::remove(roster.c_str());
    ASSERT_EQ(runRedirected(
                  traced(options(typed), {"strace", "-o", dir / "trace", "-P", roster, "-e", "trace=write,pwrite64"}))
                  .exitStatus,
              0);
    std::size_t writes = 0;
    {
        std::istringstream lines(readFile(dir / "trace"));
        for (std::string line; std::getline(lines, line);)
            if (line.find("write") != std::string::npos && line.find("= -1") == std::string::npos) ++writes;
    }
    EXPECT_EQ(writes, 1u) << "the roster is written in more than one piece";
    for (std::size_t when = 1; when <= writes; ++when) {
        SCOPED_TRACE("killed at write " + std::to_string(when));
        std::remove(roster.c_str());
        const RedirectedRun killed =
            runRedirected(traced(options(typed), {"strace", "-o", dir / "trace", "-P", roster, "-e",
                                                  "inject=write,pwrite64:signal=KILL:when=" + std::to_string(when)}));
        EXPECT_EQ(killed.output.find("Setup Saved."), std::string::npos) << killed.output;
        const std::string left = bytesIfThere(roster);
        EXPECT_TRUE(left.empty() || left == rosterBytes(names)) << left.size() << " bytes of the roster left";
        const RedirectedRun next = runRedirected(options(""));
        if (left.empty()) {
            EXPECT_NE(next.output.find("Setup."), std::string::npos) << next.output;
        } else {
            EXPECT_NE(next.output.find("(10) " + names[9]), std::string::npos) << next.output;
        }
        EXPECT_TRUE(endsWithFatalReport(next.output, "Input past end of file")) << next.output;
    }
}

// The roster reaches the disk before the run says it is saved: its flush,
// and its directory's since the run made it, come after its write and
// before "Setup Saved." is written.
TEST_F(RedirectedFaults, TheRosterIsFlushedBeforeSetupSaved) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    std::remove(roster.c_str());
    const RedirectedRun run =
        runRedirected(traced(options("Alice\n\n"), {"strace", "-o", dir / "trace", "-s", "200", "-e",
                                                    "trace=write,pwrite64,fsync,fdatasync,openat"}));
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(readFile(roster), rosterBytes({"Alice"}));
    const std::string trace = readFile(dir / "trace");
    const std::size_t written = trace.find("pwrite64(");
    const std::size_t saved = trace.find("Setup Saved.");
    ASSERT_NE(written, std::string::npos) << trace;
    ASSERT_NE(saved, std::string::npos) << trace;
    std::vector<std::size_t> flushes;
    for (std::size_t at = trace.find("fsync(", written); at != std::string::npos && at < saved;
         at = trace.find("fsync(", at + 1))
        if (trace.compare(trace.find('=', at), 3, "= 0") == 0) flushes.push_back(at);
    EXPECT_EQ(flushes.size(), 2u) << "the roster and its directory are not both flushed before it is called saved:\n"
                                  << trace;
}

// A flush that fails is a failed save: reported as the write-out it is, the
// roster cut back to nothing (which the next run takes for no roster), no
// "Setup Saved.". A directory that cannot be flushed is no failure.
TEST_F(RedirectedFaults, AFailingFlushIsAFailedSave) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    struct Row {
        const char* name;
        int when;            // the first flush is the roster's, the second its directory's
        std::string error;   // what strace makes it fail with
        std::string report;  // empty: saved all the same
        std::string address;
    } rows[] = {
        {"the roster's flush: EIO", 1, "EIO", "Device I/O error", "0001:0005"},
        {"the roster's flush: ENOSPC", 1, "ENOSPC", "Disk full", "0001:001C"},
        {"the roster's flush: EDQUOT", 1, "EDQUOT", "Disk full", "0001:007A"},
        {"the directory's flush: EIO", 2, "EIO", "Device I/O error", "0001:0005"},
        {"the directory's flush: EINVAL", 2, "EINVAL", "", ""},
        {"the directory's flush: ENOTSUP (EOPNOTSUPP)", 2, "EOPNOTSUPP", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        const RedirectedRun run =
            runRedirected(traced(options("Alice\nBob\n\n"),
                                 {"strace", "-o", dir / "trace", "-e",
                                  "inject=fsync:error=" + row.error + ":when=" + std::to_string(row.when)}));
        if (row.report.empty()) {
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_NE(run.output.find("Setup Saved."), std::string::npos) << run.output;
            EXPECT_EQ(readFile(roster), rosterBytes({"Alice", "Bob"}));
            continue;
        }
        EXPECT_TRUE(endsWithFatalReport(run.output, row.report)) << run.output;
        EXPECT_NE(run.output.find("at address " + row.address), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Setup Saved."), std::string::npos) << run.output;
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(bytesIfThere(roster), "");
        const RedirectedRun next = runRedirected(options(""));
        EXPECT_NE(next.output.find("Setup."), std::string::npos) << next.output;
    }
}

// Under a umask that takes the owner's write bit, a file the program makes
// is still its owner's to write (the rest of its mode is the umask's): the
// start-up check removes its empty roster, a setup saves, and a login run
// writes the record it made and a later login run writes it again.
TEST_F(RedirectedFaults, AUmaskWithoutTheOwnersWriteBit) {
    struct Row {
        const char* name;
        const char* umask;
        mode_t mode;  // of the files made
    } rows[] = {
        {"umask 0222", "0222", 0644},
        {"umask 0277", "0277", 0600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.path());
        ::mkdir(dir.path().c_str(), 0755);
        SetUp();
        auto underUmask = [&](std::string input) {
            RunOptions o = options(std::move(input));
            o.wrapper = {"sh", "-c", std::string("umask ") + row.umask + "; exec \"$0\" \"$@\""};
            return runRedirected(o);
        };
        const RedirectedRun setup = underUmask("Alice\nBob\n\n");
        EXPECT_EQ(setup.exitStatus, 0) << setup.output;
        EXPECT_NE(setup.output.find("Setup Saved."), std::string::npos) << setup.output;
        EXPECT_EQ(readFile(roster), rosterBytes({"Alice", "Bob"}));
        struct stat made{};
        ASSERT_EQ(::stat(roster.c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, row.mode);
        writeFile(sysop + "/01.DAT", patternBytes(300, 'a'));
        ::unlink(exitInfo.c_str());
        for (int login = 0; login < 2; ++login) {
            std::remove(bbsRan.c_str());
            const RedirectedRun run = underUmask("1\n");
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_TRUE(fileExists(bbsRan));
            EXPECT_EQ(readFile(exitInfo), patternBytes(300, 'a'));
        }
        ASSERT_EQ(::stat(exitInfo.c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, row.mode);
    }
}

// The preload that makes the run's flock what an NFS or SMB client makes of
// it (tests/shim/nfs_flock.cpp), after the sanitizers' runtime when there is
// one (the build compiles it in).
std::string nfsPreload() {
#ifdef MARVANE_NFS_PRELOAD
    return MARVANE_NFS_PRELOAD;
#else
    return "";
#endif
}

// On a network file system the run's own two locks must not refuse each
// other: a setup run saves, a login run copies, the start-up check removes
// an empty roster. Another program's lock of either kind, a classic record
// lock or an NFS client's flock, still refuses the run.
TEST_F(RedirectedFaults, LocksOnANetworkFileSystem) {
    const std::string preload = nfsPreload();
    if (preload.empty()) GTEST_SKIP() << "built without the NFS shim's path";
    struct Row {
        const char* name;
        bool login;  // a login run over the tree, else a setup run
        std::string input;
        std::string* locked;  // the file another program holds, or null
        LockKind kind;
        std::string message;  // empty: the run ends as usual
    } rows[] = {
        {"a setup run saves", false, "Alice\nBob\n\n", nullptr, LockKind::recordShared, ""},
        {"a login run copies", true, "1\n", nullptr, LockKind::recordShared, ""},
        {"an empty roster is removed", false, "\n", nullptr, LockKind::recordShared, ""},
        {"roster under another's record lock", true, "\n", &roster, LockKind::recordShared, "Permission denied"},
        {"roster under another client's flock", true, "\n", &roster, LockKind::nfsFlockShared, "Permission denied"},
        {"exit info under another's record lock", true, "1\n", &exitInfo, LockKind::recordExclusive,
         "Permission denied"},
        {"exit info under another client's exclusive flock", true, "1\n", &exitInfo, LockKind::nfsFlockExclusive,
         "Permission denied"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.path());
        ::mkdir(dir.path().c_str(), 0755);
        SetUp();
        if (row.login) loginTree();
        if (std::string(row.name) == "an empty roster is removed") writeFile(roster, "");
        std::unique_ptr<LockHolder> holder;
        if (row.locked) holder = std::make_unique<LockHolder>(*row.locked, row.kind);
        const TreeSnapshot before = snapshot();
        RunOptions o = options(row.input);
        o.environment["LD_PRELOAD"] = preload;
        const RedirectedRun run = runRedirected(o);
        if (!row.message.empty()) {
            EXPECT_TRUE(endsWithFatalReport(run.output, row.message)) << run.output;
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
            EXPECT_TRUE(treeUnchanged(dir.path(), before));
        } else if (row.login) {
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_TRUE(fileExists(bbsRan));
            EXPECT_TRUE(readFile(exitInfo) == patternBytes(300, 'a') + patternBytes(500, 'Z').substr(300));
        } else if (row.input == "\n") {
            EXPECT_EQ(run.exitStatus, 1) << run.output;
            EXPECT_NE(run.output.find("Config Invalid, Exiting.."), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.exitStatus, 0) << run.output;
            EXPECT_EQ(readFile(roster), rosterBytes({"Alice", "Bob"}));
        }
    }
}

// The file's bytes, or nothing while it is not there.
std::string readIfThere(const std::string& file) {
    try {
        return fileExists(file) ? readFile(file) : "";
    } catch (const std::exception&) {
        return "";  // removed between the two
    }
}

// An ending signal while the roster is saved or the record copied, each
// write held up by strace: the signal waits for the file to be whole, then
// ends the run by that signal, before the BBS could start.
TEST_F(RedirectedFaults, SignalInTheMiddleOfAWrite) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    std::vector<std::string> names;
    std::string typed;
    for (char c = 'A'; c < 'A' + 10; ++c) {
        names.push_back(std::string(180, c));
        typed += names.back() + "\n";
    }
    typed += "\n";
    const std::string bigTemplate(1 << 20, 'A');
    struct Row {
        const char* name;
        bool copy;  // else the save
        int signal;
    } rows[] = {
        {"SIGTERM while the roster is saved", false, SIGTERM},
        {"SIGHUP while the roster is saved", false, SIGHUP},
        {"SIGTERM while the record is copied", true, SIGTERM},
        {"SIGINT while the record is copied", true, SIGINT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(dir.path());
        ::mkdir(dir.path().c_str(), 0755);
        SetUp();
        if (row.copy) {
            loginTree();
            writeFile(sysop + "/01.DAT", bigTemplate);
            writeFile(exitInfo, std::string(1 << 20, 'o'));
        }
        // Held after the first write-out of the file (the start-up check of a
        // setup run writes nothing to the roster it makes and removes): the
        // signal comes in the middle of the file's write-out.
        const std::string& file = row.copy ? exitInfo : roster;
        StoppedRun slow(options(row.copy ? "1\n" : typed), "pwrite64", file, dir / "trace");
        ASSERT_TRUE(slow.stopped());
        ASSERT_EQ(readIfThere(file).substr(0, 1), "A");
        ASSERT_EQ(::kill(slow.pid(), row.signal), 0);
        slow.resume();
        const RedirectedRun run = slow.finish();
        EXPECT_EQ(run.exitStatus, 128 + row.signal) << run.output;
        EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
        if (row.copy) {
            EXPECT_TRUE(readFile(exitInfo) == bigTemplate) << "the record is torn";
        } else {
            EXPECT_EQ(readFile(roster), rosterBytes(names)) << "the roster is torn";
        }
    }
}

// The record is a link of the sysop's. While the program opens it (strace
// holds the open back), another user renames a link of their own, to a file
// of root's, into its place. The program opens what it checked, then finds
// that the name leads elsewhere now and opens it again: the other user's
// link is refused, and neither target is written.
TEST_F(RedirectedFaults, ALinkSwappedBetweenTheCheckAndTheOpen) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    const UnprivilegedRunner nobody = unprivilegedRunner();
    if (!nobody.asNobody) GTEST_SKIP() << "another user's link needs root to make";
    const std::string target = dir / "records/EXITINFO.REC";
    const std::string victim = dir / "elsewhere/victim";
    const std::string theirs = bbs + "/theirs";
    auto plant = [&] {
        std::filesystem::remove_all(dir.path());
        ::mkdir(dir.path().c_str(), 0755);
        SetUp();
        loginTree();
        ::mkdir((dir / "records").c_str(), 0755);
        ::mkdir((dir / "elsewhere").c_str(), 0700);
        writeFile(target, patternBytes(500, 'o'));
        writeFile(victim, "VICTIM-BYTES");
        ::chmod(bbs.c_str(), 0777);
        ::unlink(exitInfo.c_str());
        ASSERT_EQ(::symlink(target.c_str(), exitInfo.c_str()), 0);
        ASSERT_EQ(::symlink(victim.c_str(), theirs.c_str()), 0);
        ASSERT_EQ(::lchown(theirs.c_str(), nobody.uid, nobody.gid), 0);
    };
    auto openCalls = [&](const std::string& trace) {
        std::vector<std::string> calls;
        if (!fileExists(trace)) return calls;
        std::istringstream lines(readFile(trace));
        for (std::string line; std::getline(lines, line);)
            if (line.find("openat(") != std::string::npos) calls.push_back(line);
        return calls;
    };
    // The open that gives the record its handle, counted in a run that
    // nobody disturbs: the first one of it for writing that succeeds.
    plant();
    ASSERT_EQ(runRedirected(traced(options("1\n"), {"strace", "-o", dir / "trace", "-e", "trace=openat"})).exitStatus,
              0);
    std::size_t recordOpen = 0;
    const std::vector<std::string> counted = openCalls(dir / "trace");
    for (std::size_t k = 0; k < counted.size() && recordOpen == 0; ++k)
        if (counted[k].find("EXITINFO") != std::string::npos && counted[k].find("O_RDWR") != std::string::npos &&
            counted[k].find("= -1") == std::string::npos)
            recordOpen = k + 1;
    ASSERT_GT(recordOpen, 0u) << "no open of the record seen";

    plant();
    SlowRun slow(options("1\n"), "openat", 500, dir / "slow-trace", true, static_cast<int>(recordOpen));
    // The open is under way, held before it runs: the swap.
    ASSERT_TRUE(eventually([&] { return openCalls(dir / "slow-trace").size() >= recordOpen; }));
    ASSERT_EQ(::rename(theirs.c_str(), exitInfo.c_str()), 0);
    const RedirectedRun run = slow.finish();
    EXPECT_EQ(readFile(victim), "VICTIM-BYTES") << "the other user's target was written";
    // Where strace held no call back (its delay did not take on a 32-bit
    // program here), the swap came after the open, and the row shows nothing.
    if (readFile(dir / "slow-trace").find("(DELAYED)") == std::string::npos)
        GTEST_SKIP() << "strace held no open back here, so the swap came after it";
    EXPECT_TRUE(endsWithFatalReport(run.output, "Path/File access error")) << run.output;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
    EXPECT_TRUE(readFile(target) == patternBytes(500, 'o')) << "the record was written through a name it lost";
}

// Standard output whose reader has gone: console output does not fail, so
// the run carries on to its normal end instead of dying of SIGPIPE halfway,
// and the BBS still gets the default SIGPIPE action.
TEST_F(RedirectedFaults, OutputReaderGoneDoesNotStopTheRun) {
    {
        SCOPED_TRACE("setup run");
        RunOptions o = options("Alice\n\n");
        o.outputReaderGone = true;
        const RedirectedRun run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(readFile(roster), rosterBytes({"Alice"}));
    }
    {
        SCOPED_TRACE("login run");
        loginTree();
        RunOptions o = options("1\n");
        o.outputReaderGone = true;
        const std::string signals = dir / "bbs-signals";
        o.arguments = {"grep", "SigIgn", "/proc/self/status", ">", signals};
        const RedirectedRun run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(readFile(exitInfo).substr(0, 300), patternBytes(300, 'a'));
        ASSERT_TRUE(fileExists(signals));
        const unsigned long long ignored = std::stoull(readFile(signals).substr(7), nullptr, 16);
        EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "the BBS starts with SIGPIPE ignored";
    }
    {
        SCOPED_TRACE("fatal stop");
        ::chmod(roster.c_str(), 0444);
        RunOptions o = options("\n");
        o.outputReaderGone = true;
        EXPECT_EQ(runRedirected(o).exitStatus, 1);
    }
}

// Redirected output gets a screen in one write, and nothing is held while
// the run waits: the banner, the menu and the prompt go out before the reply
// is read from a pipe, the echo of a key before the next key is read, "Please
// Wait" before the template is looked for, and all of it before the BBS
// writes to the same output. Keys from a regular file wait on nobody: the
// whole screen, echo and all, is one write.
TEST_F(RedirectedFaults, RedirectedOutputGoesOutAScreenAtATime) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    // A write to standard output holding each of `texts` (as strace shows
    // them), a read of standard input, the first look at the template.
    const auto write = [](std::vector<std::string> texts) { return texts; };
    const std::vector<std::string> read = {"read"}, lookup = {"template"};
    struct Row {
        const char* name;
        bool keysFromFile;
        std::vector<std::vector<std::string>> events;
    } rows[] = {
        {"keys from a pipe",
         false,
         {write({"Marvane Version", "(ENTER=Quit): \""}), read, write({"(1, \"1\""}), read,
          write({"\"\\nPlease Wait, Loading The BBS..\\n\""}), lookup}},
        {"keys from a file",
         true,
         {read, read, write({"Marvane Version", "(ENTER=Quit): 1\\nPlease Wait, Loading The BBS..\\n\""}), lookup}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loginTree();
        const std::string trace = dir / "trace";
        const std::string keys = dir / "keys";
        writeFile(keys, "1\n");
        const std::string strace = "strace -o '" + trace + "' -s 4096";
        RunOptions o = traced(options("1\n"), {"sh", "-c",
                                               row.keysFromFile ? "exec " + strace + " \"$@\" < '" + keys + "'"
                                                                : "exec " + strace + " \"$@\"",
                                               "sh"});
        o.arguments = {"echo", "BBS-SAID"};
        const RedirectedRun run = runRedirected(o);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_TRUE(run.output.ends_with("Please Wait, Loading The BBS..\nBBS-SAID\n")) << run.output;

        // The program's own calls, in order, up to the template's lookup.
        std::vector<std::string> events;
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("write(1, ")) events.push_back(line);
            else if (line.starts_with("read(0, ")) events.push_back("read");
            else if (line.find("01.DAT") != std::string::npos) {
                events.push_back("template");
                break;
            }
        }
        ASSERT_EQ(events.size(), row.events.size()) << ::testing::PrintToString(events);
        for (std::size_t i = 0; i < events.size(); ++i)
            for (const std::string& text : row.events[i])
                EXPECT_NE(events[i].find(text), std::string::npos) << i << ": " << events[i] << " lacks " << text;
    }
}

// An ending signal that comes while redirected output is held loses none of
// it: keys from a file leave the screen held across their reads, and a
// SIGTERM sent while the first of them is read (each read of the keys slowed
// by strace; only those, since an emulator's start reads much more) waits
// until the screen is out. The run then ends of it, the BBS unstarted.
TEST_F(RedirectedFaults, AnEndingSignalWhileOutputIsHeldLosesNone) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    loginTree();
    std::remove(bbsRan.c_str());
    const std::string trace = dir / "trace";
    const std::string keys = dir / "keys";
    writeFile(keys, "1\n");
    RunOptions o =
        traced(options("1\n"), {"sh", "-c",
                                "exec strace -f -o '" + trace + "' -P '" + keys +
                                    "' -e trace=read -e inject=read:delay_exit=300000 \"$@\" < '" + keys + "'",
                                "sh"});
    std::future<RedirectedRun> running = std::async(std::launch::async, [o] { return runRedirected(o); });
    // The program's pid, from the trace's line of its first key.
    pid_t program = 0;
    ASSERT_TRUE(eventually([&] {
        std::ifstream in(trace);
        for (std::string line; std::getline(in, line);)
            if (line.find("read(0, \"1\"") != std::string::npos) {
                program = static_cast<pid_t>(std::stol(line));
                return true;
            }
        return false;
    }));
    ASSERT_EQ(::kill(program, SIGTERM), 0);
    const RedirectedRun run = running.get();
    EXPECT_NE(run.output.find("Marvane Version"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Select The User Number"), std::string::npos) << run.output;
    EXPECT_FALSE(fileExists(bbsRan)) << "the BBS was started";
}

// The BBS gets every signal as the program found it, though the run itself
// ignores SIGPIPE and SIGXFSZ, and SIGINT and SIGQUIT while it waits: at
// their defaults from an ordinary shell, still ignored when they were
// ignored at start (SIGINT and SIGQUIT for a job started with & from a
// script), and the signal mask as it was found.
TEST_F(RedirectedFaults, TheBbsGetsTheSignalsAsFound) {
    struct Row {
        const char* name;
        std::vector<int> ignoredAtStart;
        std::vector<int> blockedAtStart;
    } rows[] = {
        {"all at their defaults", {}, {}},
        {"SIGPIPE and SIGXFSZ ignored at start", {SIGPIPE, SIGXFSZ}, {}},
        {"SIGXFSZ ignored at start", {SIGXFSZ}, {}},
        {"SIGINT and SIGQUIT ignored at start, as for a job started with &", {SIGINT, SIGQUIT}, {}},
        {"SIGUSR1 and SIGTERM blocked at start", {}, {SIGUSR1, SIGTERM}},
    };
    const std::string signals = dir / "bbs-signals";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loginTree();
        RunOptions o = options("1\n");
        o.ignoredSignals = row.ignoredAtStart;
        o.blockedSignals = row.blockedAtStart;
        // exec: the shell would give a command it forks a mask of its own.
        o.arguments = {"exec", "grep", "-E", "'^Sig(Ign|Blk)'", "/proc/self/status", ">", signals};
        const RedirectedRun run = runRedirected(o);
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        ASSERT_TRUE(fileExists(signals));
        const std::string text = readFile(signals);
        const std::size_t blk = text.find("SigBlk:"), ign = text.find("SigIgn:");
        ASSERT_NE(blk, std::string::npos) << text;
        ASSERT_NE(ign, std::string::npos) << text;
        const unsigned long long ignored = std::stoull(text.substr(ign + 7), nullptr, 16);
        const unsigned long long blocked = std::stoull(text.substr(blk + 7), nullptr, 16);
        for (const int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT}) {
            const bool wasIgnored = std::count(row.ignoredAtStart.begin(), row.ignoredAtStart.end(), signal) > 0;
            EXPECT_EQ((ignored >> (signal - 1)) & 1, wasIgnored ? 1u : 0u) << ::strsignal(signal);
        }
        for (const int signal : {SIGUSR1, SIGTERM, SIGCHLD, SIGINT}) {
            const bool wasBlocked = std::count(row.blockedAtStart.begin(), row.blockedAtStart.end(), signal) > 0;
            EXPECT_EQ((blocked >> (signal - 1)) & 1, wasBlocked ? 1u : 0u) << "blocked: " << ::strsignal(signal);
        }
    }
}

// Standard error the same pipe as standard output (2>&1): the report is
// there once, not twice.
TEST_F(RedirectedFaults, ReportOnceWhenStandardErrorIsTheOutput) {
    loginTree();
    RunOptions o = options("4\n");
    o.errorsToOutput = true;
    const RedirectedRun run = runRedirected(o);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(endsWithFatalReport(run.output, "File not found"));
    EXPECT_EQ(run.errors, "");
}

// Inputs far beyond what an operator types: they work.
TEST_F(RedirectedFaults, RosterLineOfEightMegabytesIsShownWhole) {
    const std::string name(8 << 20, 'N');
    writeFile(roster, rosterBytes({name, "Bob"}));
    const TreeSnapshot before = snapshot();
    const RedirectedRun run = runRedirected(options("\n"));
    EXPECT_EQ(run.exitStatus, 0);
    // The name follows its number on the next row, wrapped at column 80.
    const std::size_t at = run.output.find("(01) \n");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = run.output.find("(02) Bob\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string shown = run.output.substr(at + 6, end - at - 6);
    EXPECT_EQ(shown.size(), name.size() + name.size() / 80 + (name.size() % 80 ? 1 : 0));
    std::erase(shown, '\n');
    EXPECT_TRUE(shown == name) << "the name was not shown whole";
    EXPECT_NE(run.output.find("Select The User Number To Login As (ENTER=Quit): "), std::string::npos);
    EXPECT_TRUE(treeUnchanged(dir.path(), before));
}

// The menu takes the first twenty lines (ten users) of a roster of a million,
// and the run reads no further into the file: every read of the roster,
// traced, ends within its first 4 KiB, where the twenty lines lie, of its
// nearly 10 MB.
TEST_F(RedirectedFaults, RosterOfAMillionLinesReadsOnlyTheFirstTwenty) {
    if (!straceWorks()) GTEST_SKIP() << "strace cannot trace here";
    std::string bytes;
    for (int k = 1; k <= 500000; ++k) bytes += "User" + std::to_string(k) + "\r\n" + std::to_string(k) + "\r\n";
    writeFile(roster, bytes);
    const TreeSnapshot before = snapshot();
    const std::string trace = dir / "trace";
    const RedirectedRun run = runRedirected(
        traced(options("\n"), {"strace", "-f", "-y", "-o", trace, "-e", "trace=read,pread64,readv,preadv,preadv2"}));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("(10) User10\n\nSelect"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("User11"), std::string::npos);
    EXPECT_TRUE(treeUnchanged(dir.path(), before, {"trace"}));

    // A line of the trace: `pread64(5</.../MARVANE.DAT>, "..."..., 512, 0) = 512`
    // (-y names the file behind the descriptor). A read without an offset
    // goes on from where the one before it on that descriptor ended.
    constexpr std::size_t reach = 4096;
    std::size_t reads = 0;
    std::map<std::string, std::size_t> position;  // a descriptor's, by the call's "pid fd" prefix
    std::istringstream lines(readFile(trace));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t file = line.find("/MARVANE.DAT>");
        const std::size_t result = line.rfind(") = ");
        if (file == std::string::npos || result == std::string::npos) continue;
        ++reads;
        const long long got = std::atoll(line.c_str() + result + 4);
        if (got <= 0) continue;
        const std::string descriptor = line.substr(0, file);
        std::size_t from = position[descriptor];
        if (line.find("pread") != std::string::npos || line.find("preadv") != std::string::npos)
            from = static_cast<std::size_t>(std::atoll(line.c_str() + line.rfind(", ", result) + 2));
        else position[descriptor] = from + static_cast<std::size_t>(got);
        EXPECT_LE(from + static_cast<std::size_t>(got), reach) << line;
    }
    EXPECT_GT(reads, 0u) << "no read of the roster traced";
}

// Files past what 32-bit offsets and times hold are ordinary files on
// every target: a C library built without 64-bit file offsets and times
// refuses them (EOVERFLOW) and the run would stop with "Device I/O error".
static_assert(sizeof(off_t) == 8, "the build gives every target 64-bit file offsets");
static_assert(sizeof(time_t) == 8, "the build gives every target 64-bit times");

TEST_F(RedirectedFaults, FilesDatedAfter2038OrLargerThan2GiBAreOrdinary) {
    const auto dated2040 = [](const std::string& path) {
        const timespec in2040[2] = {{2208988800, 0}, {2208988800, 0}};  // 2040-01-01
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), in2040, 0), 0) << path << ": " << strerror(errno);
    };
    const off_t threeGiB = off_t{3} << 30;
    struct Row {
        const char* name;
        std::function<void(RedirectedFaults&)> change;
        off_t recordSize;  // the record's size in the end: never shortened
    } rows[] = {
        {"a roster dated 2040", [&](RedirectedFaults& t) { dated2040(t.roster); }, 500},
        {"a template dated 2040", [&](RedirectedFaults& t) { dated2040(t.sysop + "/01.DAT"); }, 500},
        {"a record dated 2040", [&](RedirectedFaults& t) { dated2040(t.exitInfo); }, 500},
        {"a record of 3 GiB (sparse)",
         [&](RedirectedFaults& t) { ASSERT_EQ(::truncate(t.exitInfo.c_str(), threeGiB), 0) << strerror(errno); },
         threeGiB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        loginTree();
        std::remove(bbsRan.c_str());
        row.change(*this);
        const RedirectedRun run = runRedirected(options("1\n"));
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_NE(run.output.find("Please Wait, Loading The BBS.."), std::string::npos) << run.output;
        EXPECT_TRUE(fileExists(bbsRan)) << "the BBS was not started";
        struct stat record{};
        ASSERT_EQ(::stat(exitInfo.c_str(), &record), 0);
        EXPECT_EQ(record.st_size, row.recordSize);
        std::ifstream in(exitInfo, std::ios::binary);
        std::string start(300, '\0');
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
        EXPECT_TRUE(start == patternBytes(300, 'a')) << "the record does not start with the template";
        std::remove(exitInfo.c_str());
    }
}

// A reply holds at most 255 characters: each one beyond is refused with a
// beep and kept nowhere, so the saved name is exactly the first 255.
TEST_F(RedirectedFaults, RepliesAreCutAt255Characters) {
    std::string letters;
    for (int i = 0; i < 400; ++i) letters += static_cast<char>('a' + i % 26);
    struct Row {
        const char* name;
        std::size_t typed;
    } rows[] = {
        {"254 characters", 254},
        {"exactly 255", 255},
        {"one more", 256},
        {"400", 400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(roster.c_str());
        const std::string typed = letters.substr(0, row.typed);
        const RedirectedRun run = runRedirected(options(typed + "\nBob\n\n"));
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        const std::string kept = typed.substr(0, 255);
        EXPECT_EQ(readFile(roster), rosterBytes({kept, "Bob"}));
        const std::size_t beeps = row.typed > 255 ? row.typed - 255 : 0;
        EXPECT_EQ(static_cast<std::size_t>(std::count(run.output.begin(), run.output.end(), '\a')), beeps);
    }
}

}  // namespace
}  // namespace marvane
