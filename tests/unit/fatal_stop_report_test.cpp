// The end of a run: the report's exact layout, the exit statuses, the
// channels closed on the way out, and the key wait on a terminal.
#include "platform/fatal_stop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/file.h"
#include "tests/support/death_tools.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::exactly;
using testing::readFile;
using testing::redirectForStop;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

// Checks the texts and the layout of a stop's report through messageText and formatReport, then
// ends real processes to see their exit status, output and files. The death tests call
// redirectForStop first in the child, so that the report reaches the matcher, and the parent reads
// back the files the child wrote. The terminal test forks its own child on a pseudo-terminal
// instead and answers the key prompt from the parent.
TEST(FatalStopText, EveryMessageIsExact) {
    struct Row {
        Failure failure;
        const char* text;
    };
    const Row rows[] = {
        {Failure::fileNotFound, "File not found"},
        {Failure::pathNotFound, "Path not found"},
        {Failure::permissionDenied, "Permission denied"},
        {Failure::pathFileAccessError, "Path/File access error"},
        {Failure::tooManyFiles, "Too many files"},
        {Failure::fileAlreadyOpen, "File already open"},
        {Failure::badFileName, "Bad file name"},
        {Failure::badFileNameOrNumber, "Bad file name or number"},
        {Failure::badFileMode, "Bad file mode"},
        {Failure::badRecordNumber, "Bad record number"},
        {Failure::inputPastEndOfFile, "Input past end of file"},
        {Failure::diskFull, "Disk full"},
        {Failure::diskNotReady, "Disk not ready"},
        {Failure::diskMediaError, "Disk-media error"},
        {Failure::deviceIOError, "Device I/O error"},
        {Failure::illegalFunctionCall, "Illegal function call"},
        {Failure::outOfMemory, "Out of memory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(messageText(row.failure), row.text);
    }
}

// The module is padded with blanks to eight columns or cut there, and each number is printed as
// four upper-case hex digits: 28 gives 001C, and 0x12345 keeps its low four digits, 2345.
TEST(FatalStopText, ReportLayout) {
    struct Row {
        const char* name;
        Failure failure;
        // An empty Place stands for module MARVANE with both numbers 0.
        Place place;
        const char* report;
    };
    const Row rows[] = {
        {"the program's default place", Failure::illegalFunctionCall, {},
         "Illegal function call in module MARVANE  at address 0000:0000"},
        {"channel and errno in upper-case hex", Failure::diskFull, {"FILE", 2, 28},
         "Disk full in module FILE     at address 0002:001C"},
        {"a full 8-column module", Failure::outOfMemory, {"CONSOLE1", 0, 12},
         "Out of memory in module CONSOLE1 at address 0000:000C"},
        {"a longer module is cut to 8", Failure::badFileMode, {"HANDOFFXYZ", 255, 0},
         "Bad file mode in module HANDOFFX at address 00FF:0000"},
        {"an empty module is all blanks", Failure::fileNotFound, {"", 1, 2},
         "File not found in module          at address 0001:0002"},
        {"four digits at most", Failure::deviceIOError, {"FILE", 0x12345, 0xABCDE},
         "Device I/O error in module FILE     at address 2345:BCDE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatReport(row.failure, row.place), row.report);
    }
}

TEST(FatalStopDeath, WritesTheReportBetweenLineEndsAndExitsOne) {
    EXPECT_EXIT(
        {
            redirectForStop();
            FatalStop(Failure::pathNotFound, Place{"FILE", 2, 2});
        },
        ::testing::ExitedWithCode(1),
        exactly("\nPath not found in module FILE     at address 0002:0002\n"));
}

// The unfinished line "before" must come out ahead of the report, whose leading line end then
// closes it. The Place names just a module, so both numbers are 0.
TEST(FatalStopDeath, ComesAfterOutputAlreadyBuffered) {
    EXPECT_EXIT(
        {
            redirectForStop();
            std::printf("before");
            FatalStop(Failure::illegalFunctionCall, Place{"HANDOFF"});
        },
        ::testing::ExitedWithCode(1),
        exactly("before\nIllegal function call in module HANDOFF  at address 0000:0000\n"));
}

class RunEnd : public ::testing::Test {
protected:
    ScopedTempDir dir;
    // Has to be declared after dir: it enters the directory dir made, and is destroyed first, so
    // the process has left the directory when dir removes it.
    ScopedChdir cd{dir.path()};
    void TearDown() override { file::closeAll(); }
};

TEST_F(RunEnd, EndRunClosesEveryChannelAndExitsWithTheStatus) {
    struct Row {
        const char* name;
        ExitStatus status;
        int code;
    };
    const Row rows[] = {{"normal", ExitStatus::normal, 0}, {"failure", ExitStatus::failure, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(
            {
                redirectForStop();
                file::open(1, "MARVANE.DAT", FileMode::output);
                file::writeLine(1, "Alice");
                file::open(2, "EXIT.BBS", FileMode::binary);
                file::writeBlock(2, 3, "xy");
                endRun(row.status);
            },
            ::testing::ExitedWithCode(row.code), exactly(""));
        EXPECT_EQ(readFile(dir / "MARVANE.DAT"), "Alice\r\n");
        // The write began at position 3 of a new file, so bytes 1 and 2 are zeros. The length 4 is
        // given because the string would otherwise end at the first zero.
        EXPECT_EQ(readFile(dir / "EXIT.BBS"), std::string("\0\0xy", 4));
    }
}

// Both endings must write out a buffered channel, but they differ in output: FatalStop prints its
// report, finishFailedRun prints nothing, and both exit with 1.
TEST_F(RunEnd, FatalStopAndTheBreakPathCloseEveryChannel) {
    EXPECT_EXIT(
        {
            redirectForStop();
            file::open(1, "MARVANE.DAT", FileMode::output);
            file::writeLine(1, "Bob");
            FatalStop(Failure::badFileMode, Place{"FILE", 1, 0});
        },
        ::testing::ExitedWithCode(1),
        exactly("\nBad file mode in module FILE     at address 0001:0000\n"));
    EXPECT_EQ(readFile(dir / "MARVANE.DAT"), "Bob\r\n");

    EXPECT_EXIT(
        {
            redirectForStop();
            file::open(2, "EXIT.BBS", FileMode::binary);
            file::writeBlock(2, 1, "brk");
            finishFailedRun();
        },
        ::testing::ExitedWithCode(1), exactly(""));
    EXPECT_EQ(readFile(dir / "EXIT.BBS"), "brk");
}

// A stop whose own closing of the channels fails (buffered data that no
// longer fits): the first report is the only one, and the status stays 1.
TEST_F(RunEnd, AFailureWhileStoppingGivesNoSecondReport) {
    // On Linux a write to /dev/full fails with ENOSPC, so both channels fail when the stop closes
    // them.
    ASSERT_EQ(::symlink("/dev/full", (dir / "FULL.BIN").c_str()), 0);
    EXPECT_EXIT(
        {
            redirectForStop();
            file::open(1, "FULL.BIN", FileMode::binary);
            file::open(2, "FULL.BIN", FileMode::binary);
            file::writeBlock(1, 1, "abcd");
            file::writeBlock(2, 1, "abcd");
            FatalStop(Failure::badRecordNumber, Place{"FILE", 1, 0});
        },
        ::testing::ExitedWithCode(1),
        exactly("\nBad record number in module FILE     at address 0001:0000\n"));
}

// On a terminal (standard input and output both the pseudo-terminal) the
// stop asks for a key before it ends.
TEST(FatalStopTerminal, WaitsForAKeyWhenNothingIsRedirected) {
    int master = -1;
    // forkpty makes the pseudo-terminal the child's standard input, output and error and gives the
    // parent its other end in `master`.
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As during a run: keys arrive one by one, unechoed.
        termios settings{};
        ::tcgetattr(STDIN_FILENO, &settings);
        // Without ICANON a single "k" can be read with no line end after it; without ECHO the keys
        // stay out of the text collected below.
        settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &settings);
        // The child has to end here; if the call came back, it would run on into the parent's half
        // of the test.
        FatalStop(Failure::diskNotReady, Place{"FILE", 1, 6});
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
            // Once the child has ended, a read here fails on Linux, and the negative result adds
            // nothing to `seen`.
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
        }
        // The whole of `seen` is searched, since the prompt may arrive split over several reads.
        prompted = prompted || seen.find("Hit any key to return to system") != std::string::npos;
        if (prompted) (void)!::write(master, "k", 1);
        // WNOHANG keeps the loop turning while the child lives. A result equal to the child's pid
        // means it has been reaped, so it must not be waited for again.
        ended = ::waitpid(child, &status, WNOHANG) == child;
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(master);
    EXPECT_TRUE(ended) << "the stop did not end after a key";
    std::string text;
    // The terminal sends each line end as CR LF, so the CRs are dropped before the comparison.
    for (char c : seen)
        if (c != '\r') text += c;
    EXPECT_TRUE(prompted);
    // Compares up to the end of the first "system", six letters long, and ignores what follows.
    // Without a prompt npos + 6 wraps to 5, and the text cut to five characters fails the
    // comparison.
    EXPECT_EQ(text.substr(0, text.find("system") + 6),
              "\nDisk not ready in module FILE     at address 0001:0006\n\n"
              "Hit any key to return to system");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace marvane
