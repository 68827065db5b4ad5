// The end of a run, the one place that writes the report: its exact output,
// the exit statuses, the channels closed on the way out, one report only,
// and the key wait on a terminal.
#include "app/run_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/support/fault_tools.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::readFile;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

// A machine whose output goes to a file in the temporary directory and
// whose input is the null device: nothing is a terminal, so no key wait.
class RunEnd : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ScopedChdir cd{dir.path()};
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open((dir / "output").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    int errors = ::open((dir / "errors").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    Machine machine{RunSetup{.io = ConsoleIo{.in = in, .out = out}, .errors = errors}};

    ~RunEnd() override {
        ::close(in);
        ::close(out);
        ::close(errors);
    }
    std::string output() const { return readFile(dir / "output"); }
    std::string errorsWritten() const { return readFile(dir / "errors"); }
};

TEST_F(RunEnd, ClosesEveryChannelAndEndsWithTheStagesStatus) {
    struct Row {
        const char* name;
        ExitStatus status;
        int code;
    };
    const Row rows[] = {{"normal", ExitStatus::normal, 0}, {"failure", ExitStatus::failure, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int code = endRun(machine, [&](Machine& m) {
            m.files.open(1, "MARVANE.DAT", FileMode::output);
            m.files.writeLine(1, "Alice");
            m.files.open(2, "EXIT.BBS", FileMode::binary);
            m.files.writeBlock(2, 3, "xy");
            return row.status;
        });
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(output(), "");
        EXPECT_EQ(readFile(dir / "MARVANE.DAT"), "Alice\r\n");
        EXPECT_EQ(readFile(dir / "EXIT.BBS"), std::string("\0\0xy", 4));
    }
}

TEST_F(RunEnd, AFailureIsReportedBetweenLineEndsAndEndsWithOne) {
    const int code = endRun(machine, [](Machine& m) -> ExitStatus {
        m.files.open(1, "MARVANE.DAT", FileMode::output);
        m.files.writeLine(1, "Bob");
        FatalStop(Failure::pathNotFound, FailureSite{"FILE", 2, 2});
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output(), "\nPath not found in module FILE     at address 0002:0002\n");
    // The channels are closed, their buffers written out.
    EXPECT_EQ(readFile(dir / "MARVANE.DAT"), "Bob\r\n");
}

// A host that could not be taken over (a terminal that refused raw mode):
// its stop is the run's first, reported as any other, and no stage runs.
TEST_F(RunEnd, AHostThatCouldNotBeTakenOverStopsBeforeAnyStage) {
    Machine refused{RunSetup{.io = ConsoleIo{.in = in, .out = out},
                             .errors = errors,
                             .refusedStart = RunFailure(Failure::deviceIOError, FailureSite{"CONSOLE", 0, 5})}};
    bool staged = false;
    const int code = endRun(refused, [&](Machine&) {
        staged = true;
        return ExitStatus::normal;
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(staged);
    EXPECT_EQ(output(), "\nDevice I/O error in module CONSOLE  at address 0000:0005\n");
}

// Output kept in a file or a pipe: the report line alone goes to standard
// error too, where a script or a cron job sees why the run failed; not when
// standard error is the very same file, which has the report already.
TEST_F(RunEnd, TheReportLineAlsoGoesToStandardErrorUnlessItIsTheOutput) {
    const int sameAsOutput = ::dup(out);
    struct Row {
        const char* name;
        int errorsFd;
        const char* output;
        const char* errors;
    };
    const Row rows[] = {
        {"standard error another file", errors, "\nDisk full in module FILE     at address 0002:001C\n",
         "Disk full in module FILE     at address 0002:001C\n"},
        {"standard error the same file", sameAsOutput, "\nDisk full in module FILE     at address 0002:001C\n", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const int fd : {out, errors}) {
            ::ftruncate(fd, 0);
            ::lseek(fd, 0, SEEK_SET);
        }
        Machine m{RunSetup{.io = ConsoleIo{.in = in, .out = out}, .errors = row.errorsFd}};
        EXPECT_EQ(endRun(m, [](Machine&) -> ExitStatus { FatalStop(Failure::diskFull, FailureSite{"FILE", 2, 28}); }),
                  1);
        EXPECT_EQ(output(), row.output);
        EXPECT_EQ(errorsWritten(), row.errors);
    }
    // A break and a normal end have no report to copy.
    ::ftruncate(errors, 0);
    endRun(machine, [](Machine&) -> ExitStatus { throw RunBreak(); });
    endRun(machine, [](Machine&) { return ExitStatus::normal; });
    EXPECT_EQ(errorsWritten(), "");
    ::close(sameAsOutput);
}

// An allocation that fails anywhere in the run is the fatal stop "Out of
// memory", not an abort, and the channels are still closed.
TEST_F(RunEnd, AFailedAllocationIsOutOfMemory) {
    const int code = endRun(machine, [](Machine& m) -> ExitStatus {
        m.files.open(1, "MARVANE.DAT", FileMode::output);
        m.files.writeLine(1, "Eve");
        throw std::bad_alloc();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output(), "\nOut of memory in module MARVANE  at address 0000:000C\n");
    EXPECT_EQ(readFile(dir / "MARVANE.DAT"), "Eve\r\n");
}

TEST_F(RunEnd, ABreakEndsWithOneAndNoReport) {
    const int code = endRun(machine, [](Machine& m) -> ExitStatus {
        m.files.open(2, "EXIT.BBS", FileMode::binary);
        m.files.writeBlock(2, 1, "brk");
        throw RunBreak();
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(readFile(dir / "EXIT.BBS"), "brk");
}

// The report goes out after whatever the run already wrote to the same file,
// and leaves it there. The program writes nothing through the C library's
// buffer; output a test writes that way is its own to flush.
TEST_F(RunEnd, TheReportComesAfterOutputAlreadyWritten) {
    std::fflush(stdout);
    const int savedOut = ::dup(STDOUT_FILENO);
    ::dup2(out, STDOUT_FILENO);
    Machine onStdout{RunSetup{.io = ConsoleIo{.in = in, .out = STDOUT_FILENO}}};
    const int code = endRun(onStdout, [](Machine&) -> ExitStatus {
        std::printf("before");
        std::fflush(stdout);
        FatalStop(Failure::illegalFunctionCall, FailureSite{"HANDOFF"});
    });
    std::fflush(stdout);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(output(), "before\nIllegal function call in module HANDOFF  at address 0000:0000\n");
}

// Buffered lines that no longer fit when the channels are closed: a stop of
// its own at a normal end, no second report when the run is stopping
// already, and the other channels are still closed and written out.
TEST_F(RunEnd, AFailureWhileClosingIsReportedOnce) {
    if (const std::string why = testing::fullDeviceUnusable(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_EQ(::symlink("/dev/full", (dir / "FULL.BIN").c_str()), 0);
    auto leaveBufferedLines = [](Machine& m) {
        m.files.open(1, "FULL.BIN", FileMode::output);
        m.files.open(3, "KEPT.DAT", FileMode::output);
        m.files.writeLine(1, "abcd");
        m.files.writeLine(3, "kept");
    };
    struct Row {
        const char* name;
        bool stopping;  // the stages end with a failure of their own
        const char* report;
    };
    const Row rows[] = {
        {"at a normal end", false, "\nDisk full in module FILE     at address 0001:001C\n"},
        {"while stopping", true, "\nBad record number in module FILE     at address 0001:0000\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::ftruncate(out, 0);
        ::lseek(out, 0, SEEK_SET);
        ::unlink((dir / "KEPT.DAT").c_str());
        const int code = endRun(machine, [&](Machine& m) {
            leaveBufferedLines(m);
            if (row.stopping) FatalStop(Failure::badRecordNumber, FailureSite{"FILE", 1, 0});
            return ExitStatus::normal;
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(output(), row.report);
        EXPECT_EQ(readFile(dir / "KEPT.DAT"), "kept\r\n");
    }
}

// On a terminal (standard input and output both the pseudo-terminal) the
// stop asks for a key before the run ends. The child runs the whole end of a
// run and exits with its status, as main does.
TEST(RunEndTerminal, WaitsForAKeyWhenNothingIsRedirected) {
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As during a run: keys arrive one by one, unechoed.
        termios settings{};
        ::tcgetattr(STDIN_FILENO, &settings);
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        Machine machine{RunSetup{.io = ConsoleIo{.in = 0, .out = 1, .terminalInput = true}}};
        std::_Exit(endRun(machine,
                          [](Machine&) -> ExitStatus { FatalStop(Failure::diskNotReady, FailureSite{"FILE", 1, 6}); }));
    }

    // Keys typed before the pause are thrown away, so one goes in every
    // 100 ms until the child ends; a child that never does is killed.
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool prompted = false;
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[256];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
        }
        prompted = prompted || seen.find("Hit any key to return to system") != std::string::npos;
        if (prompted) (void)!::write(master, "k", 1);
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(master);
    EXPECT_TRUE(ended) << "the stop did not end after a key";
    std::string text;
    for (char c : seen)
        if (c != '\r') text += c;
    EXPECT_TRUE(prompted);
    EXPECT_EQ(text.substr(0, text.find("system") + 6),
              "\nDisk not ready in module FILE     at address 0001:0006\n\n"
              "Hit any key to return to system");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace marvane
