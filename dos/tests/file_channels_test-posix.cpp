// The file layer against real files in a temporary directory: open modes,
// the host mapping of names, line reads, block reads and writes, the bulk
// copy, remove. Failures are values: each check compares the report line
// that the thrown failure carries.
#include "dos/file_channels.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dos/failure.h"
#include "file_layer_fixture.h"
#include "line_end_rows.h"
#include "tests/support/emulation_limits.h"
#include "tests/support/failure_report.h"
#include "tests/support/fault_tools.h"
#include "tests/support/fixtures.h"
#include "tests/support/lock_holder.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::failureReport;
using testing::fileExists;
using testing::LockHolder;
using testing::LockKind;
using testing::patternBytes;
using testing::readFile;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

class FileLayer : public testing::FileLayerFixture {};

// ---------------------------------------------------------------- open modes

TEST_F(FileLayer, OpenModesCreateKeepAndCut) {
    struct Row {
        const char* name;
        std::optional<std::string> before;  // nullopt: no file
        FileMode mode;
        bool readOnly;
        std::string after;
    };
    const Row rows[] = {
        {"input keeps the file", "abc\r\n", FileMode::input, false, "abc\r\n"},
        {"input of a read-only file", "abc", FileMode::input, true, "abc"},
        {"output creates a missing file empty", std::nullopt, FileMode::output, false, ""},
        {"output cuts an existing file", "old roster\r\n", FileMode::output, false, ""},
        {"append creates a missing file empty", std::nullopt, FileMode::append, false, ""},
        {"append keeps an existing file", "keep\r\n", FileMode::append, false, "keep\r\n"},
        {"binary creates a missing file empty", std::nullopt, FileMode::binary, false, ""},
        {"binary keeps an existing file", "exit info", FileMode::binary, false, "exit info"},
        {"binary opens a read-only file", "template", FileMode::binary, true, "template"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink(path("CASE.DAT").c_str());
        if (row.before) writeFile(path("CASE.DAT"), *row.before);
        if (row.readOnly) makeReadOnly("CASE.DAT");
        // The name is asked in lower case while the checks look for CASE.DAT. An existing file is
        // thus found by the mapping, and a missing one must be created under the upper-case name.
        files.open(3, "case.dat", row.mode);
        files.close(3);
        EXPECT_EQ(readFile(path("CASE.DAT")), row.after);
        ::chmod(path("CASE.DAT").c_str(), 0644);
    }
}

TEST_F(FileLayer, CloseOfAChannelNeverOpenedDoesNothing) {
    files.close(4);
    // An open on channel 0 is refused as a bad number, but a close of it passes silently, and so
    // does one of 9999.
    files.close(0);
    files.close(9999);
    files.open(4, "A.DAT", FileMode::output);
    files.close(4);
    files.close(4);
    EXPECT_TRUE(fileExists(path("A.DAT")));
}

TEST_F(FileLayer, OutputWritesLinesWithCrLfAndNoCtrlZ) {
    files.open(1, "MARVANE.DAT", FileMode::output);
    files.writeLine(1, "Alice");
    files.writeLine(1, "");
    const std::string longLine(1500, 'x');  // more than the 512-byte buffer
    // At 1500 characters the line cannot wait in the buffer whole, so part of it is written before
    // the close. The file must still hold the pieces in order: 7 bytes for Alice, 2 for the empty
    // line and 1502 for this one, 1511 in all.
    files.writeLine(1, longLine);
    files.close(1);
    EXPECT_EQ(readFile(path("MARVANE.DAT")), "Alice\r\n\r\n" + longLine + "\r\n");
}

TEST_F(FileLayer, ChannelsCanBeReusedAfterClose) {
    writeFile(path("ONE.DAT"), "1\r\n");
    writeFile(path("TWO.DAT"), "2\r\n");
    files.open(1, "ONE.DAT", FileMode::input);
    EXPECT_EQ(files.readLine(1), "1");
    files.close(1);
    files.open(1, "TWO.DAT", FileMode::input);
    EXPECT_EQ(files.readLine(1), "2");
}

TEST_F(FileLayer, InputAndBinaryOpensOfAFileAlreadyOpenAreAllowed) {
    writeFile(path("SHARED.DAT"), "x\r\n");
    // The append open has to come first. Opening for append a file that is already open in binary
    // is refused, as the table of refused opens shows, while input and binary opens may join an
    // append.
    files.open(5, "SHARED.DAT", FileMode::append);
    files.open(6, "shared.dat", FileMode::input);
    files.open(7, "SHARED.DAT", FileMode::binary);
    EXPECT_FALSE(files.atEnd(6));
}

TEST_F(FileLayer, LocksOfAnotherProcessThatDoNotConflict) {
    writeFile(path("LOCKED.DAT"), "line\r\n");
    for (LockKind kind : {LockKind::recordShared, LockKind::flockShared}) {
        SCOPED_TRACE(testing::lockKindName(kind));
        LockHolder holder(path("LOCKED.DAT"), kind);
        files.open(1, "LOCKED.DAT", FileMode::input);
        EXPECT_EQ(files.readLine(1), "line");
        files.close(1);
    }
}

TEST_F(FileLayer, BinaryBehindASharedLockReadsButRefusesTheFirstWrite) {
    writeFile(path("LOCKED.DAT"), "abcd");
    LockHolder holder(path("LOCKED.DAT"), LockKind::recordShared);
    files.open(1, "LOCKED.DAT", FileMode::binary);
    // The open could not get the exclusive lock that a writing channel takes and fell back to
    // reading, so reads work.
    EXPECT_EQ(files.readBlock(1, 1, 4), "abcd");
    // The refusal kept back at the open shows at the first write. 000B is 11, EAGAIN, the host's
    // answer to a lock held by someone else.
    EXPECT_FAILURE(files.writeBlock(1, 1, "WXYZ"), "Permission denied in module FILE     at address 0001:000B");
    EXPECT_EQ(readFile(path("LOCKED.DAT")), "abcd");
}

TEST_F(FileLayer, BinaryOnAReadOnlyFileRefusesTheFirstWrite) {
    writeFile(path("RO.DAT"), "abcd");
    makeReadOnly("RO.DAT");
    files.open(1, "RO.DAT", FileMode::binary);
    EXPECT_EQ(files.readBlock(1, 2, 2), "bc");
    // Here the reason is the file's mode and not a lock: 000D is 13, EACCES, which maps to a
    // different message from the EAGAIN of a held lock.
    EXPECT_FAILURE(files.writeBlock(1, 1, "W"), "Path/File access error in module FILE     at address 0001:000D");
    EXPECT_EQ(readFile(path("RO.DAT")), "abcd");
}

// Every refusal of an open, and what it leaves on disk: a refused open
// changes nothing.
TEST_F(FileLayer, RefusedOpensStopAndChangeNothing) {
    struct Row {
        const char* name;
        std::function<void()> setUp;
        // May hold several opens. The earlier ones prepare the state and must succeed; the last
        // one is the one refused.
        std::function<void()> statement;
        const char* report;
        std::function<void()> check;
    };
    auto unchanged = [this](const char* name, const char* content) {
        return [this, name, content] { EXPECT_EQ(readFile(path(name)), content); };
    };
    // The name checked need not be the one opened. TEMPLATES.DAT is shaped by ending the name
    // after eight letters, which makes TEMPLATE.S followed by a second full stop, so TEMPLATE.S is
    // the file that must not appear.
    auto absent = [this](const char* name) { return [this, name] { EXPECT_FALSE(fileExists(path(name))); }; };
    auto nothing = [] {};
    // In the address the first half is the channel and the second the errno in hex: 0002 is
    // ENOENT, 000D is 13 for EACCES, 0015 is 21 for EISDIR and 0006 is ENXIO. A second half of
    // 0000 marks a refusal the program decides itself, such as a busy channel, a FIFO or a bad
    // name. The file used as a directory gives 0002, not ENOTDIR, which would be 0014.
    const Row rows[] = {
        {"input of a missing file", nothing, [this] { files.open(1, "NONE.DAT", FileMode::input); },
         "File not found in module FILE     at address 0001:0002", absent("NONE.DAT")},
        {"binary without creation of a missing file", nothing,
         [this] { files.open(1, "07.DAT", FileMode::binary, Creation::refused); },
         "File not found in module FILE     at address 0001:0002", absent("07.DAT")},
        {"output into a missing directory", nothing, [this] { files.open(2, "NODIR\\X.DAT", FileMode::output); },
         "Path not found in module FILE     at address 0002:0002", absent("NODIR")},
        {"input through a file used as a directory", [this] { writeFile(path("PLAIN"), "p"); },
         [this] { files.open(2, "PLAIN\\X.DAT", FileMode::input); },
         "Path not found in module FILE     at address 0002:0002", unchanged("PLAIN", "p")},
        {"output of a read-only file",
         [this] {
             writeFile(path("RO.DAT"), "keep");
             makeReadOnly("RO.DAT");
         },
         [this] { files.open(1, "RO.DAT", FileMode::output); },
         "Path/File access error in module FILE     at address 0001:000D", unchanged("RO.DAT", "keep")},
        {"append of a read-only file",
         [this] {
             writeFile(path("RO.DAT"), "keep");
             makeReadOnly("RO.DAT");
         },
         [this] { files.open(5, "RO.DAT", FileMode::append); },
         "Path/File access error in module FILE     at address 0005:000D", unchanged("RO.DAT", "keep")},
        {"input of a directory", [this] { ::mkdir(path("SUB").c_str(), 0755); },
         [this] { files.open(1, "SUB", FileMode::input); },
         "Path/File access error in module FILE     at address 0001:0015", nothing},
        {"output of a directory", [this] { ::mkdir(path("SUB").c_str(), 0755); },
         [this] { files.open(1, "sub", FileMode::output); },
         "Path/File access error in module FILE     at address 0001:0015", nothing},
        {"binary of a directory", [this] { ::mkdir(path("SUB").c_str(), 0755); },
         [this] { files.open(2, "SUB", FileMode::binary); },
         "Path/File access error in module FILE     at address 0002:0015", nothing},
        // A FIFO is no file, and no open of one waits for its other end.
        {"input of a FIFO", [this] { ::mkfifo(path("PIPE.DAT").c_str(), 0644); },
         [this] { files.open(1, "PIPE.DAT", FileMode::input); },
         "Path/File access error in module FILE     at address 0001:0000", nothing},
        {"output of a FIFO without a reader", [this] { ::mkfifo(path("PIPE.DAT").c_str(), 0644); },
         [this] { files.open(1, "pipe.dat", FileMode::output); },
         "Path/File access error in module FILE     at address 0001:0000", nothing},
        {"append of a FIFO", [this] { ::mkfifo(path("PIPE.DAT").c_str(), 0644); },
         [this] { files.open(5, "PIPE.DAT", FileMode::append); },
         "Path/File access error in module FILE     at address 0005:0000", nothing},
        {"binary of a FIFO", [this] { ::mkfifo(path("PIPE.DAT").c_str(), 0644); },
         [this] { files.open(2, "PIPE.DAT", FileMode::binary); },
         "Path/File access error in module FILE     at address 0002:0000", nothing},
        // A socket keeps the host's own answer.
        {"binary of a socket",
         [this] {
             const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path("SOCK.BBS").c_str());
             // bind makes the socket's entry in the directory, and the entry stays after the
             // descriptor is closed. Opening it then fails with ENXIO.
             EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             ::close(listener);
         },
         [this] { files.open(2, "SOCK.BBS", FileMode::binary); },
         "Disk not ready in module FILE     at address 0002:0006", nothing},
        {"a channel in use, input", [this] { writeFile(path("A.DAT"), "a"); },
         [this] {
             files.open(1, "A.DAT", FileMode::input);
             files.open(1, "A.DAT", FileMode::input);
         },
         "File already open in module FILE     at address 0001:0000", nothing},
        {"a channel in use, binary, even for another file", nothing,
         [this] {
             files.open(2, "A.DAT", FileMode::binary);
             // The channel is checked before the file is touched: B.DAT must not come into being.
             files.open(2, "B.DAT", FileMode::binary);
         },
         "File already open in module FILE     at address 0002:0000", absent("B.DAT")},
        {"output of a file open for input", [this] { writeFile(path("A.DAT"), "roster"); },
         [this] {
             files.open(1, "A.DAT", FileMode::input);
             files.open(2, "a.dat", FileMode::output);
         },
         "File already open in module FILE     at address 0002:0000", unchanged("A.DAT", "roster")},
        {"append of a file open in binary", [this] { writeFile(path("A.DAT"), "bin"); },
         [this] {
             files.open(1, "A.DAT", FileMode::binary);
             files.open(5, "A.DAT", FileMode::append);
         },
         "File already open in module FILE     at address 0005:0000", unchanged("A.DAT", "bin")},
        {"output of a file open under another spelling of its directory",
         [this] {
             ::mkdir(path("Sub").c_str(), 0755);
             writeFile(path("Sub/A.DAT"), "x");
         },
         [this] {
             // Sub is reached as SUB and as sub, with either separator. The comparison has to be
             // made on the file found, not on the name typed.
             files.open(1, "SUB\\A.DAT", FileMode::input);
             files.open(2, "sub/a.dat", FileMode::output);
         },
         "File already open in module FILE     at address 0002:0000", unchanged("Sub/A.DAT", "x")},
        {"a bad character", nothing, [this] { files.open(1, "A+B.DAT", FileMode::output); },
         "Bad file name in module FILE     at address 0001:0000", absent("A+B.DAT")},
        {"a second full stop after shaping", nothing, [this] { files.open(1, "TEMPLATES.DAT", FileMode::output); },
         "Bad file name in module FILE     at address 0001:0000", absent("TEMPLATE.S")},
        {"a wildcard", nothing, [this] { files.open(1, "*.DAT", FileMode::input); },
         "Bad file name in module FILE     at address 0001:0000", nothing},
        {"an empty name", nothing, [this] { files.open(1, "", FileMode::output); },
         "Bad file name or number in module FILE     at address 0001:0000", nothing},
        {"channel number 0", nothing, [this] { files.open(0, "A.DAT", FileMode::output); },
         "Bad file name or number in module FILE     at address 0000:0000", absent("A.DAT")},
        {"an operation on a channel not open", nothing, [this] { files.readLine(3); },
         "Bad file name or number in module FILE     at address 0003:0000", nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous row may have left a channel open or a read-only file behind, and the rows
        // count on an empty directory.
        clear();
        row.setUp();
        EXPECT_FAILURE(row.statement(), row.report);
        row.check();
    }
}

TEST_F(FileLayer, LocksOfAnotherProcessThatConflictAreRefused) {
    struct Row {
        LockKind lock;
        FileMode mode;
        const char* report;
    };
    // A shared lock elsewhere stops output and append, which need an exclusive one. An exclusive
    // lock elsewhere stops input as well, and also binary, whose fallback to reading would need a
    // shared lock.
    const Row rows[] = {
        {LockKind::recordExclusive, FileMode::input, "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::flockExclusive, FileMode::input, "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::recordShared, FileMode::output, "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::flockShared, FileMode::append, "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::recordExclusive, FileMode::binary, "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::flockExclusive, FileMode::output, "Permission denied in module FILE     at address 0001:000B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::lockKindName(row.lock));
        SCOPED_TRACE(static_cast<int>(row.mode));
        writeFile(path("LOCKED.DAT"), "kept\r\n");
        LockHolder holder(path("LOCKED.DAT"), row.lock);
        EXPECT_FAILURE(files.open(1, "LOCKED.DAT", row.mode), row.report);
        // Output mode must not have cut the file before the lock was seen.
        EXPECT_EQ(readFile(path("LOCKED.DAT")), "kept\r\n");
    }
}

// A channel holds a lock of both kinds from its open to its close: shared
// when it only reads, so other readers may share it, exclusive when it may
// write, so nobody else gets one. A binary channel that fell back to reading
// behind another reader's lock holds a shared one.
TEST_F(FileLayer, AChannelHoldsItsLockUntilItCloses) {
    const std::vector<LockKind> kinds = {LockKind::recordShared, LockKind::flockShared, LockKind::recordExclusive,
                                         LockKind::flockExclusive};
    auto shared = [](LockKind kind) { return kind == LockKind::recordShared || kind == LockKind::flockShared; };
    struct Row {
        const char* name;
        FileMode mode;
        // Whether another process can still get a shared lock while the channel is open. An
        // exclusive one must fail in any case.
        bool othersMayRead;
    };
    const Row rows[] = {
        {"input", FileMode::input, true},
        {"output", FileMode::output, false},
        {"append", FileMode::append, false},
        {"binary", FileMode::binary, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path("HELD.DAT"), "held\r\n");
        files.open(1, "HELD.DAT", row.mode);
        for (const LockKind kind : kinds) {
            SCOPED_TRACE(testing::lockKindName(kind));
            // For input the shared kinds succeed and the exclusive kinds fail; for the other modes
            // all four fail.
            EXPECT_EQ(testing::othersCanLock(path("HELD.DAT"), kind), row.othersMayRead && shared(kind));
        }
        files.close(1);
        for (const LockKind kind : kinds) EXPECT_TRUE(testing::othersCanLock(path("HELD.DAT"), kind));
    }
    {
        SCOPED_TRACE("binary behind a reader");
        // This other reader holds a flock, so a record lock found below can belong only to the
        // channel.
        LockHolder reader(path("HELD.DAT"), LockKind::flockShared);
        files.open(2, "HELD.DAT", FileMode::binary);
        EXPECT_TRUE(testing::othersCanLock(path("HELD.DAT"), LockKind::recordShared));
        EXPECT_FALSE(testing::othersCanLock(path("HELD.DAT"), LockKind::recordExclusive));
        files.close(2);
    }
}

// One file on two channels holds one lock, the stronger of the two, until
// its last channel closes, whichever closes first: closing one channel's
// descriptor must not drop the other's record lock.
TEST_F(FileLayer, AFileOnTwoChannelsStaysLockedUntilTheLastCloses) {
    struct Row {
        const char* name;
        FileMode first, second;
        FileChannel closedFirst;
    };
    const Row rows[] = {
        {"append then input, the append closed first", FileMode::append, FileMode::input, 5},
        {"append then input, the input closed first", FileMode::append, FileMode::input, 6},
        {"input then binary: the lock grows", FileMode::input, FileMode::binary, 5},
        {"input then binary, the binary closed first", FileMode::input, FileMode::binary, 6},
        {"two inputs", FileMode::input, FileMode::input, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path("TWICE.DAT"), "twice\r\n");
        files.open(5, "TWICE.DAT", row.first);
        files.open(6, "twice.dat", row.second);
        // One channel that may write is enough to make the file's one lock exclusive. For input
        // then binary this means that the lock grows from shared to exclusive at the second open.
        const bool exclusive = row.first != FileMode::input || row.second != FileMode::input;
        // The same four expectations hold before and after the first close. With the append closed
        // first, the input channel left over still keeps the exclusive lock; it does not shrink to
        // what that channel alone would take.
        for (int step = 0; step < 2; ++step) {
            SCOPED_TRACE(step == 0 ? "both open" : "one closed");
            EXPECT_EQ(testing::othersCanLock(path("TWICE.DAT"), LockKind::recordShared), !exclusive);
            EXPECT_EQ(testing::othersCanLock(path("TWICE.DAT"), LockKind::flockShared), !exclusive);
            EXPECT_FALSE(testing::othersCanLock(path("TWICE.DAT"), LockKind::recordExclusive));
            EXPECT_FALSE(testing::othersCanLock(path("TWICE.DAT"), LockKind::flockExclusive));
            if (step == 0) files.close(row.closedFirst);
        }
        // The channel still open works as before.
        const FileChannel open = row.closedFirst == 5 ? 6 : 5;
        if ((open == 5 ? row.first : row.second) == FileMode::input) {
            EXPECT_EQ(files.readLine(open), "twice");
        }
        files.close(open);
        EXPECT_TRUE(testing::othersCanLock(path("TWICE.DAT"), LockKind::recordExclusive));
        EXPECT_TRUE(testing::othersCanLock(path("TWICE.DAT"), LockKind::flockExclusive));
    }
}

// How many of this process's descriptors are open on `file`.
int descriptorsOn(const std::string& file) {
    namespace fs = std::filesystem;
    int count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        // The directory iterator's own descriptor is listed too, and a descriptor can be gone by
        // the time its link is read. With an error code the failed read gives an empty path, which
        // matches no file, instead of an exception.
        std::error_code error;
        // The link text is compared as it is, so `file` has to be an absolute path without
        // symbolic links in it.
        if (fs::read_symlink(entry.path(), error) == fs::path(file)) ++count;
    }
    return count;
}

// The channels of one file share one open file of the run (so an NFS
// client's locks of it are one owner's), and each keeps its own position:
// the start-up check's input channel reads the roster from its start though
// the append channel on it stands at its end.
TEST_F(FileLayer, ChannelsOfOneFileShareOneOpenFileAndKeepTheirOwnPositions) {
    writeFile(path("SHARED.DAT"), "one\r\ntwo\r\n");
    files.open(5, "SHARED.DAT", FileMode::append);
    files.open(6, "shared.dat", FileMode::input);
    files.open(7, "SHARED.DAT", FileMode::binary);
    EXPECT_EQ(descriptorsOn(path("SHARED.DAT")), 1);
    EXPECT_EQ(files.readLine(6), "one");
    // The first line and its CR LF take positions 1 to 5, so position 6 is the start of the
    // second.
    EXPECT_EQ(files.readBlock(7, 6, 3), "two");
    // The block read on channel 7 went over this text already, yet channel 6 goes on from the end
    // of its own first line.
    EXPECT_EQ(files.readLine(6), "two");
    EXPECT_TRUE(files.atEnd(6));
    // The file is 10 bytes long, so position 11 is directly behind its end and no gap of zeros
    // arises.
    files.writeBlock(7, 11, "\r\nthree");
    files.close(5);
    files.close(7);
    EXPECT_EQ(descriptorsOn(path("SHARED.DAT")), 1);
    files.close(6);
    EXPECT_EQ(descriptorsOn(path("SHARED.DAT")), 0);
    EXPECT_EQ(readFile(path("SHARED.DAT")), "one\r\ntwo\r\n\r\nthree");
}

// The start-up check's removal: the file open on the channel goes while the
// channel holds it, and only that file, not one put in its place since.
TEST_F(FileLayer, RemoveWhileOpenDeletesOnlyTheFileOpenOnTheChannel) {
    writeFile(path("EMPTY.DAT"), "");
    files.open(5, "EMPTY.DAT", FileMode::append);
    EXPECT_TRUE(files.removeWhileOpen(5));
    EXPECT_FALSE(fileExists(path("EMPTY.DAT")));
    files.close(5);

    writeFile(path("EMPTY.DAT"), "");
    files.open(5, "EMPTY.DAT", FileMode::append);
    ::rename(path("EMPTY.DAT").c_str(), path("MOVED.DAT").c_str());
    // The name now belongs to a new file, while channel 5 still holds the one moved to MOVED.DAT.
    // Removing by name alone would delete what was saved meanwhile.
    writeFile(path("EMPTY.DAT"), "saved meanwhile");
    EXPECT_FALSE(files.removeWhileOpen(5));
    EXPECT_EQ(readFile(path("EMPTY.DAT")), "saved meanwhile");
    files.close(5);
}

// ---------------------------------------------------------------- host names

TEST_F(FileLayer, NamesAreFoundWithoutRegardToLetterCase) {
    // The rows with two names that differ only in case need a temporary directory on a
    // case-sensitive file system.
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // host path, content
        const char* open;
        const char* expected;       // the first line read
        const char* spelling = "";  // the operator's own spelling of `open`
    };
    // Exact spelling means the upper-cased name: abc.dat is asked, and ABC.DAT wins over abc.dat.
    // Byte order puts capitals first, so Abc.dat comes before abc.dat. Shaping takes eight
    // characters and then up to three, which turns longfilename into LONGFILE.NAM. With the
    // spelling bbs\X.DAT and no bbs on disk, BBS is taken next; without BBS either, Bbs comes
    // before bBs.
    const Row rows[] = {
        {"lower-case host file", {{"roster.dat", "lower"}}, "ROSTER.DAT", "lower"},
        {"mixed-case name asked", {{"Roster.Dat", "mixed"}}, "rOsTeR.dAt", "mixed"},
        {"exact spelling wins", {{"abc.dat", "lower"}, {"ABC.DAT", "upper"}}, "abc.dat", "upper"},
        {"else the first in byte order", {{"abc.dat", "lower"}, {"Abc.dat", "capital"}}, "ABC.DAT", "capital"},
        {"directory parts too", {{"Sub/Deeper/x.dat", "deep"}}, "sub\\DEEPER\\X.DAT", "deep"},
        {"forward slashes", {{"SUB/X.DAT", "slash"}}, "SUB/X.DAT", "slash"},
        {"doubled separators collapse", {{"SUB/X.DAT", "double"}}, "SUB\\\\X.DAT", "double"},
        {"dot and dot-dot pass through", {{"SUB/X.DAT", "dots"}}, ".\\SUB\\..\\SUB\\.\\X.DAT", "dots"},
        {"the drive is dropped", {{"X.DAT", "drive"}}, "C:X.DAT", "drive"},
        {"a long name is shaped to 8.3", {{"LONGFILE.NAM", "shaped"}}, "longfilename", "shaped"},
        {"a long extension is cut", {{"readme.tex", "cut"}}, "README.TEXT", "cut"},
        // The operator's spelling first, then the name as given, then the
        // listing; part by part.
        {"the operator's spelling wins",
         {{"bbs/x.dat", "written"}, {"BBS/X.DAT", "upper"}},
         "BBS\\X.DAT",
         "written",
         "bbs\\x.dat"},
        {"then the name as given",
         {{"Bbs/x.dat", "listed"}, {"BBS/x.dat", "given"}},
         "BBS\\X.DAT",
         "given",
         "bbs\\X.DAT"},
        {"then the listing", {{"bBs/X.DAT", "second"}, {"Bbs/X.DAT", "first"}}, "BBS\\X.DAT", "first", "bbs\\X.DAT"},
        {"a spelling that is another name counts for nothing",
         {{"LONGFILE.NAM", "shaped"}, {"longfilename", "long"}},
         "LONGFILE.NAM",
         "shaped",
         "longfilename"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        for (const auto& [host, content] : row.files) {
            const std::string full = path(host);
            std::filesystem::create_directories(std::filesystem::path(full).parent_path());
            writeFile(full, std::string(content) + "\r\n");
        }
        files.open(1, row.open, FileMode::input, Creation::allowed, row.spelling);
        EXPECT_EQ(files.readLine(1), row.expected);
        files.close(1);
    }
}

TEST_F(FileLayer, AbsoluteNamesTakeHostDirectoriesAsTheyAre) {
    // Host directory parts may be long and hold characters DOS refuses; the
    // hand-off also hands them over upper-cased.
    const std::string bbs = path("Ra System+Dir.with.dots");
    ::mkdir(bbs.c_str(), 0755);
    // None of the three names in the loop below spells the whole path as it stands on disk, so
    // each depends on the search without regard to case.
    writeFile(bbs + "/exitinfo.bbs", "old");
    std::string upper = bbs;
    // toupper is defined only for EOF and the values of an unsigned char, so a byte above 127 must
    // be converted first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& name : {bbs + "\\EXITINFO.BBS", upper + "\\EXITINFO.BBS", "C:" + upper + "/exitinfo.bbs"}) {
        SCOPED_TRACE(name);
        files.open(2, name, FileMode::binary);
        // Binary mode would create a missing file; reading the old content shows that the existing
        // one was opened.
        EXPECT_EQ(files.readBlock(2, 1, 3), "old");
        files.close(2);
    }
    EXPECT_FALSE(fileExists(bbs + "/EXITINFO.BBS"));
}

TEST_F(FileLayer, CreatedFilesGetTheUpperCasedDosName) {
    ::mkdir(path("sub").c_str(), 0755);
    files.open(1, "sub\\marvane.dat", FileMode::output);
    files.close(1);
    files.open(2, "longfilename", FileMode::binary);
    files.close(2);
    files.open(5, "c:new.txt", FileMode::append);
    files.close(5);
    EXPECT_TRUE(fileExists(path("sub/MARVANE.DAT")));
    EXPECT_TRUE(fileExists(path("LONGFILE.NAM")));
    EXPECT_TRUE(fileExists(path("NEW.TXT")));
    EXPECT_FALSE(fileExists(path("sub/marvane.dat")));
}

TEST_F(FileLayer, ADanglingLinkIsCreatedThrough) {
    ::mkdir(path("elsewhere").c_str(), 0755);
    // The target is relative, so the host looks for it from the directory that holds the link. The
    // file it names does not exist yet; its directory does.
    ASSERT_EQ(::symlink("elsewhere/TARGET.REC", path("EXITINFO.BBS").c_str()), 0);
    files.open(2, "exitinfo.bbs", FileMode::binary);
    files.writeBlock(2, 1, "data");
    files.close(2);
    EXPECT_EQ(readFile(path("elsewhere/TARGET.REC")), "data");
}

// A link in the last part of the name, made by someone who is neither the
// user running the program nor root: an open that may write or create does
// not follow it, whoever owns the directory; reading through it is harmless.
// Along a chain, every link followed must pass. Only root can give a link
// away.
TEST_F(FileLayer, SomeoneElsesLinkIsFollowedOnlyForReading) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link owned by another user needs root to make";
    // An owner who is neither root nor the user running the test, since the test goes on only as
    // root.
    constexpr uid_t other = 1;
    // Who owns the two links of a chain: the first part of the name is for the link opened, the
    // second for MIDDLE. With `none` there is a single link, owned by the other user.
    enum class Chain { none, mineToTheirs, theirsToMine, mineToMine };
    struct Row {
        const char* name;
        FileMode mode;
        bool dangling;
        bool directoryIsTheirs;  // the link's owner owns the directory too
        const char* report;      // empty: followed
        Chain chain = Chain::none;
    };
    constexpr const char* refused = "Path/File access error in module FILE     at address 0002:000D";
    const Row rows[] = {
        {"input follows it", FileMode::input, false, false, ""},
        {"binary refuses it", FileMode::binary, false, false, refused},
        {"output refuses it", FileMode::output, false, false, refused},
        {"append refuses it", FileMode::append, false, false, refused},
        {"binary creates nothing through a dangling one", FileMode::binary, true, false, refused},
        {"the directory owner's link is refused too", FileMode::binary, false, true, refused},
        {"so is a dangling one of the directory's owner", FileMode::output, true, true, refused},
        {"my link to theirs", FileMode::binary, false, false, refused, Chain::mineToTheirs},
        {"their link to mine", FileMode::output, false, false, refused, Chain::theirsToMine},
        {"a chain of my own links", FileMode::binary, false, false, "", Chain::mineToMine},
        {"a chain of my own links to nothing yet creates", FileMode::output, true, false, "", Chain::mineToMine},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        ::mkdir(path("bbs").c_str(), 0777);
        if (row.directoryIsTheirs) ::chown(path("bbs").c_str(), other, other);
        if (!row.dangling) writeFile(path("VICTIM"), "victim\r\n");
        const std::string link = path("bbs/EXITINFO.BBS");
        if (row.chain == Chain::none) {
            ASSERT_EQ(::symlink(path("VICTIM").c_str(), link.c_str()), 0);
            // lchown changes the owner of the link itself; chown would follow it to VICTIM.
            ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
        } else {
            // EXITINFO.BBS -> MIDDLE (relative, in the same directory) -> VICTIM
            ASSERT_EQ(::symlink("MIDDLE", link.c_str()), 0);
            ASSERT_EQ(::symlink(path("VICTIM").c_str(), path("bbs/MIDDLE").c_str()), 0);
            if (row.chain == Chain::theirsToMine) {
                ASSERT_EQ(::lchown(link.c_str(), other, other), 0);
            }
            if (row.chain == Chain::mineToTheirs) {
                ASSERT_EQ(::lchown(path("bbs/MIDDLE").c_str(), other, other), 0);
            }
        }
        const std::string report = failureReport([&] { files.open(2, "BBS\\EXITINFO.BBS", row.mode); });
        if (*row.report) {
            EXPECT_EQ(report, row.report);
            // A refused open must leave the target as it was: present when the row made it, and
            // not created when the link was dangling.
            EXPECT_EQ(fileExists(path("VICTIM")), !row.dangling);
            if (!row.dangling) {
                EXPECT_EQ(readFile(path("VICTIM")), "victim\r\n");
            }
        } else {
            EXPECT_EQ(report, "(no failure)");
            EXPECT_TRUE(fileExists(path("VICTIM")));
        }
    }
}

// ---------------------------------------------------------------- line read

TEST_F(FileLayer, LineReadSplitsAtTheLineEndRules) {
    for (const testing::LineEndRow& row : testing::lineEndRows()) {
        SCOPED_TRACE(row.name);
        writeFile(path("LINES.DAT"), row.content);
        files.open(1, "LINES.DAT", FileMode::input);
        std::vector<std::string> lines;
        while (!files.atEnd(1)) lines.push_back(files.readLine(1));
        EXPECT_EQ(lines, row.lines);
        EXPECT_TRUE(files.atEnd(1));  // once true it stays true
        files.close(1);
    }
}

TEST_F(FileLayer, ReadingPastTheEndStops) {
    writeFile(path("LINES.DAT"), "last");
    files.open(1, "LINES.DAT", FileMode::input);
    EXPECT_EQ(files.readLine(1), "last");
    EXPECT_FAILURE(files.readLine(1), "Input past end of file in module FILE     at address 0001:0000");
}

TEST_F(FileLayer, EndStaysSeenWhenTheFileGrows) {
    writeFile(path("LINES.DAT"), "a\x1A");
    files.open(6, "LINES.DAT", FileMode::input);
    EXPECT_EQ(files.readLine(6), "a");
    EXPECT_TRUE(files.atEnd(6));
    // The file now goes on after the Ctrl-Z, but the end was already seen on the open channel and
    // must not be taken back.
    writeFile(path("LINES.DAT"),
              "a\x1A"
              "more\r\n");
    EXPECT_TRUE(files.atEnd(6));
}

TEST_F(FileLayer, OperationsOfTheWrongMode) {
    writeFile(path("A.DAT"), "abc");
    struct Row {
        const char* name;
        FileMode mode;
        std::function<void()> statement;
    };
    const Row rows[] = {
        {"atEnd on output", FileMode::output, [this] { files.atEnd(1); }},
        {"atEnd on append", FileMode::append, [this] { files.atEnd(1); }},
        {"readLine on binary", FileMode::binary, [this] { files.readLine(1); }},
        {"writeLine on input", FileMode::input, [this] { files.writeLine(1, "x"); }},
        {"readBlock on input", FileMode::input, [this] { files.readBlock(1, 1, 4); }},
        {"writeBlock on output", FileMode::output, [this] { files.writeBlock(1, 1, "x"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        files.open(1, "A.DAT", row.mode);
        EXPECT_FAILURE(row.statement(), "Bad file mode in module FILE     at address 0001:0000");
        files.close(1);
    }
}

// ---------------------------------------------------------------- blocks

TEST_F(FileLayer, BlockReadsFillShortReadsAndSetTheEnd) {
    struct Row {
        const char* name;
        std::string content;
        long long position;
        std::size_t count;
        std::string bytes;
        // The bytes really read. The result has `count` bytes in any case, with zeros in place of
        // the missing ones.
        std::size_t got;
        bool atEnd;
    };
    // The end is set when fewer bytes come than were asked for, not when the last byte is reached.
    // In abcdef, 4 bytes at position 3 take positions 3 to 6 and leave it clear; 4 at position 4
    // get only def and set it. A zero count asks for nothing and so is not short.
    const Row rows[] = {
        {"4 at 1 of a 3-byte file", "abc", 1, 4, std::string("abc\0", 4), 3, true},
        {"4 at N-3 of N is full", "abcdef", 3, 4, "cdef", 4, false},
        {"4 at N-2 of N is short", "abcdef", 4, 4, std::string("def\0", 4), 3, true},
        {"past the end", "abc", 10, 4, std::string(4, '\0'), 0, true},
        {"an empty file", "", 1, 2, std::string(2, '\0'), 0, true},
        {"a zero count is full", "abc", 1, 0, "", 0, false},
        {"larger than the window", patternBytes(200000, 1), 5, 150000, patternBytes(200000, 1).substr(4, 150000),
         150000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path("T.DAT"), row.content);
        files.open(1, "T.DAT", FileMode::binary);
        // A value no row expects, so a call that did not store the count would show, even where
        // the count is 0.
        std::size_t got = 99;
        EXPECT_EQ(files.readBlock(1, row.position, row.count, &got), row.bytes);
        EXPECT_EQ(got, row.got);
        EXPECT_EQ(files.atEnd(1), row.atEnd);
        files.close(1);
        EXPECT_EQ(readFile(path("T.DAT")), row.content);  // never shortened
    }
}

TEST_F(FileLayer, AFullReadOrAnyWriteClearsTheEnd) {
    writeFile(path("T.DAT"), "abcdef");
    files.open(1, "T.DAT", FileMode::binary);
    files.readBlock(1, 5, 4);
    EXPECT_TRUE(files.atEnd(1));
    files.readBlock(1, 1, 4);
    EXPECT_FALSE(files.atEnd(1));
    files.readBlock(1, 6, 4);
    EXPECT_TRUE(files.atEnd(1));
    // Even a write of no bytes clears the end.
    files.writeBlock(1, 1, "");
    EXPECT_FALSE(files.atEnd(1));
}

TEST_F(FileLayer, BlockPositionsBelowOneAreRefused) {
    writeFile(path("T.DAT"), "abc");
    files.open(2, "T.DAT", FileMode::binary);
    EXPECT_FAILURE(files.readBlock(2, 0, 4), "Bad record number in module FILE     at address 0002:0000");
    // The second refusal is again about the position, so the first one did not close the channel,
    // as a failed write to a full disk does.
    EXPECT_FAILURE(files.writeBlock(2, -5, "x"), "Bad record number in module FILE     at address 0002:0000");
}

TEST_F(FileLayer, BlockWritesExtendAndReadsSeeThem) {
    const std::string base = patternBytes(300000, 2);  // more than four windows
    struct Write {
        long long position;
        std::string bytes;
    };
    struct Row {
        const char* name;
        std::string before;
        std::vector<Write> writes;
    };
    // The write at 65530 covers positions 65530 to 65545 and so crosses the 65536-byte mark, and
    // zz at 65535 then rewrites the last two bytes before it. The write at 6 into a 2-byte file
    // leaves zeros at positions 3 to 5.
    const Row rows[] = {
        {"into an empty file", "", {{1, "abcd"}, {3, "XY"}}},
        {"beyond the end leaves zeros", "ab", {{6, "end"}}},
        {"far beyond, past a window", "ab", {{200001, "far"}, {2, "near"}}},
        {"across a window edge", base, {{65530, "0123456789ABCDEF"}, {65535, "zz"}}},
        {"back and forth", base, {{250000, "late"}, {10, "early"}, {250002, "LATE"}, {11, "E"}}},
        {"a large write over small ones",
         base,
         {{100, "small"}, {1, patternBytes(100000, 3)}, {102, "s"}, {150000, patternBytes(70000, 4)}}},
        {"growing a file window by window", "", {{1, patternBytes(70000, 5)}, {70001, patternBytes(70000, 6)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path("T.DAT"), row.before);
        std::string expected = row.before;
        files.open(2, "T.DAT", FileMode::binary);
        for (const Write& w : row.writes) {
            files.writeBlock(2, w.position, w.bytes);
            const std::size_t at = static_cast<std::size_t>(w.position - 1);
            // Only a write that ends past the end makes the expected text longer, and the gap
            // fills with zeros: three bytes at position 6 of ab give a length of 8.
            if (expected.size() < at + w.bytes.size()) expected.resize(at + w.bytes.size(), '\0');
            expected.replace(at, w.bytes.size(), w.bytes);
            // The channel's own reads see what was written, before any write-out.
            for (long long p : {w.position, w.position - 2, w.position + 1}) {
                // For a write at position 1 or 2, w.position - 2 is below 1, which readBlock
                // refuses.
                if (p < 1) continue;
                const std::size_t from = static_cast<std::size_t>(p - 1);
                // substr throws when its start lies past the end, so such a read is expected as an
                // empty text, which the resize then fills with zeros.
                std::string want = from < expected.size() ? expected.substr(from, 8) : "";
                want.resize(8, '\0');
                EXPECT_EQ(files.readBlock(2, p, 8), want) << "read at " << p;
            }
        }
        files.close(2);
        EXPECT_EQ(readFile(path("T.DAT")), expected);
    }
}

// A device opened as a file (here a terminal line, through a link of the
// sysop's) waits for its data as a device does: the open never waits, but
// its reads do, unlike a regular file's, which need not.
TEST_F(FileLayer, ADeviceReadWaitsForItsData) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string line = ::ptsname(master);
    // Held open here too, raw, so that the line passes CR and LF as they are.
    const int held = ::open(line.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(held, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(held, TCSANOW, &raw), 0);
    ASSERT_EQ(::symlink(line.c_str(), path("LINE.DAT").c_str()), 0);
    files.open(1, "LINE.DAT", FileMode::input);
    std::jthread later([master] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(::write(master, "typed\r\n", 7), 7);
    });
    EXPECT_EQ(files.readLine(1), "typed");
    files.close(1);
    ::close(held);
    ::close(master);
}

// ---------------------------------------------------------------- disk full

class DiskFull : public FileLayer {
protected:
    void SetUp() override {
        if (const std::string why = testing::fullDeviceUnusable(); !why.empty()) GTEST_SKIP() << why;
        // Writes to /dev/full fail with ENOSPC. The link gives the device a name that fits the DOS
        // rules.
        ASSERT_EQ(::symlink("/dev/full", path("FULL.BIN").c_str()), 0);
    }
};

// Blocks go straight to the file, so the full disk shows at the write, and
// the failing channel is closed by then.
TEST_F(DiskFull, BlockWritesReportAtOnce) {
    for (const std::size_t size : {4, 100000}) {
        SCOPED_TRACE(size);
        files.open(2, "FULL.BIN", FileMode::binary);
        EXPECT_FAILURE(files.writeBlock(2, 1, patternBytes(size, 1)),
                       "Disk full in module FILE     at address 0002:001C");
        EXPECT_FAILURE(files.atEnd(2), "Bad file name or number in module FILE     at address 0002:0000");
    }
}

TEST_F(DiskFull, BufferedLinesReportWhenTheBufferFills) {
    files.open(1, "FULL.BIN", FileMode::output);
    // 600 characters do not fit in the 512-byte buffer, so the write-out happens inside writeLine.
    EXPECT_FAILURE(files.writeLine(1, std::string(600, 'x')), "Disk full in module FILE     at address 0001:001C");
}

TEST_F(DiskFull, BufferedLinesReportAtClose) {
    files.open(1, "FULL.BIN", FileMode::output);
    // These 6 bytes, CR LF included, stay in the buffer, so this call succeeds and the close is
    // the first to meet the full disk.
    files.writeLine(1, "abcd");
    EXPECT_FAILURE(files.close(1), "Disk full in module FILE     at address 0001:001C");
    files.close(1);  // closed already: nothing left to fail
}

// A file may grow to `bytes`, and going past it fails the write (EFBIG)
// instead of killing the process; for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Going past the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write returns EFBIG.
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The hard limit is kept as it was, since a process without privileges could not raise it
        // again afterwards.
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the signal handler. In the other order a write in between could
    // end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

// The end of a run closes every channel even when some fail, and the first
// failure is the one it reports.
TEST_F(DiskFull, CloseAllClosesEveryChannelAndReportsTheFirstFailure) {
    // The file is exactly as long as the limit, so anything appended goes past it, while the new,
    // short KEPT.DAT stays below it.
    writeFile(path("GROWN.DAT"), std::string(1000, 'g'));
    {
        const FileSizeLimit limit(1000);
        files.open(1, "FULL.BIN", FileMode::output);
        files.open(2, "GROWN.DAT", FileMode::append);
        files.open(3, "KEPT.DAT", FileMode::output);
        files.writeLine(1, "abcd");
        files.writeLine(2, "efgh");
        files.writeLine(3, "kept");
        // Channel 1 fails with ENOSPC, 001C, and channel 2 with EFBIG, which would be 001B. The
        // report has to be that of channel 1.
        EXPECT_FAILURE(files.closeAll(), "Disk full in module FILE     at address 0001:001C");
    }
    EXPECT_EQ(readFile(path("KEPT.DAT")), "kept\r\n");
    EXPECT_EQ(readFile(path("GROWN.DAT")), std::string(1000, 'g'));
    EXPECT_FAILURE(files.atEnd(2), "Bad file name or number in module FILE     at address 0002:0000");
    EXPECT_EQ(failureReport([&] { files.closeAll(); }), "(no failure)");
}

// The architecture whose system call numbers the filter below uses: the
// kernel checks a call's numbers against the architecture it was made in.
std::optional<__u32> auditArchitecture() {
#if defined(__x86_64__) && !defined(__ILP32__)
    // x32 is left out by the __ILP32__ test. It reports the same architecture value, but its call
    // numbers carry an extra bit.
    return AUDIT_ARCH_X86_64;
#elif defined(__i386__)
    return AUDIT_ARCH_I386;
#elif defined(__aarch64__) && !defined(__AARCH64EB__)
    return AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && !defined(__ARMEB__)
    return AUDIT_ARCH_ARM;
#elif defined(__s390x__)
    return AUDIT_ARCH_S390X;
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
    return AUDIT_ARCH_PPC64LE;
#elif defined(__riscv) && __riscv_xlen == 64
    return AUDIT_ARCH_RISCV64;
#else
    return std::nullopt;
#endif
}

// From here on every ftruncate of this process fails with EIO, as on a disk
// that has gone bad. There is no way back, so only a child process may call it.
// A 32-bit C library with 64-bit file offsets calls ftruncate64, the others
// ftruncate: both fail. A call made in another architecture than this one
// (whose numbers mean other calls) ends the process instead of passing.
void failEveryTruncate() {
    std::vector<long> truncates = {SYS_ftruncate};
#ifdef SYS_ftruncate64
    truncates.push_back(SYS_ftruncate64);
#endif
    // The filter runs on each system call. It compares the architecture first and ends the process
    // on a mismatch, then loads the call number. A jump holds two counts of instructions to skip,
    // for equal and for not equal; 1, 0 thus steps over the kill. The tests check
    // auditArchitecture() beforehand, so the 0 of value_or does not come into use.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArchitecture().value_or(0), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (std::size_t k = 0; k < truncates.size(); ++k) {
        // To the EIO return after the remaining tests and the allowing return.
        const auto toRefusal = static_cast<unsigned char>(truncates.size() - k);
        // With one number the jump is 1, over the allowing return. With two, the first jumps 2,
        // over the second test and the allowing return, and the second jumps 1. A number that is
        // not equal falls through to the next instruction.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(truncates[k]), toRefusal, 0));
    }
    // The two returns must stay in this order, because the jumps above count on the refusal being
    // last.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // The low 16 bits of the return value carry the errno the caller sees.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO));
    // The struct only points at the vector's data, so the vector has to live until prctl has
    // handed the filter to the kernel.
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // Without no_new_privs the kernel lets only a privileged process install a filter, so that
    // call has to come first.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::perror("seccomp filter");
        // _Exit skips the destructors and exit handlers that the child took over from the test
        // run. Status 3 tells a filter that could not be installed from the 4 of a wrong report.
        std::_Exit(3);
    }
}

// From here on this process's record locks (F_SETLK, F_OFD_SETLK) fail with
// `error`, or its flock calls do: a kernel or a file system that cannot take
// them. A child process's filter, as above.
void refuseLocks(bool flocks, int error) {
    constexpr std::size_t argument1 = offsetof(seccomp_data, args) + sizeof(std::uint64_t);
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, auditArchitecture().value_or(0), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    const sock_filter refusal = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error));
    const sock_filter allowed = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    if (flocks) {
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_flock, 0, 1));
        program.push_back(refusal);
        program.push_back(allowed);
    } else {
        // A 32-bit target's C library takes its record locks with fcntl64.
        std::vector<long> calls = {SYS_fcntl};
#ifdef SYS_fcntl64
        calls.push_back(SYS_fcntl64);
#endif
        for (std::size_t k = 0; k < calls.size(); ++k) {
            // To the argument test after the remaining calls' tests, or on.
            const auto toArgument = static_cast<unsigned char>(calls.size() - k - 1);
            // A match goes on to the argument load: with one call number that is the next
            // instruction, a jump of 0. No match at the last number skips 4 instructions, the
            // load, the two command tests and the refusal, and lands on the allowing return. With
            // two numbers the first jumps 1 on a match and otherwise falls through to the second
            // test.
            const auto toAllowed = static_cast<unsigned char>(k + 1 == calls.size() ? 4 : 0);
            program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(calls[k]), toArgument, toAllowed));
        }
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, argument1));
        // F_SETLK jumps over the next test to the refusal. F_OFD_SETLK falls through to it, and
        // any other command goes to the allowing return.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 1, 0));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1));
        program.push_back(refusal);
        program.push_back(allowed);
    }
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::perror("seccomp filter");
        std::_Exit(3);
    }
}

// Only a refusal that means "no lock service here" lets an open go on
// unlocked: ENOLCK or EOPNOTSUPP of either lock, EINVAL of flock. EINVAL of
// the record lock is a lock that could not be taken, and the open stops.
TEST_F(FileLayer, OnlyARefusalThatMeansNoLocksLetsTheOpenGoOnUnlocked) {
    struct Row {
        const char* name;
        bool flocks;
        int error;
        // 0016 is 22, EINVAL. The text (no failure) is what failureReport gives when nothing is
        // thrown, so it stands for an open that went on unlocked.
        const char* report;
    } rows[] = {
        {"record lock EINVAL", false, EINVAL, "Device I/O error in module FILE     at address 0001:0016"},
        {"record lock ENOLCK", false, ENOLCK, "(no failure)"},
        {"flock EINVAL", true, EINVAL, "(no failure)"},
        {"flock EOPNOTSUPP", true, EOPNOTSUPP, "(no failure)"},
    };
    if (!auditArchitecture())
        GTEST_SKIP() << "the refusals need a seccomp filter, and the architecture of this target's system calls "
                        "is not known here";
    if (const std::string why = testing::seccompRefused(); !why.empty()) GTEST_SKIP() << "the refusals: " << why;
    writeFile(path("LOCKED.DAT"), "kept\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The statement runs in a child process, because the filter cannot be taken off again. The
        // child exits with 0 for the expected report and with 4 for another, which it prints
        // first, as the parent sees nothing else of its state.
        EXPECT_EXIT(
            {
                refuseLocks(row.flocks, row.error);
                const std::string report = failureReport([&] { files.open(1, "LOCKED.DAT", FileMode::binary); });
                if (report != row.report) std::fprintf(stderr, "%s\n", report.c_str());
                std::_Exit(report == row.report ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// A roster whose write-out fails is cut back to nothing when its channel
// closes. A cut-back that fails as well is a failure of its own at the close,
// after the first one (the end of a run reports only the first), and what
// was written out before the limit stays.
TEST_F(FileLayer, AFileSizeLimitIsADiskFullThatCutsTheRosterBack) {
    // 26 characters, 28 bytes with CR LF. A hundred lines make 2800 bytes, well past the limit of
    // 1000, and the buffer is written out more than once on the way.
    const std::string line = "A user name of some length";
    const auto writeRoster = [&] {
        // Local to the lambda, so the limit is lifted when the failure leaves it, before the later
        // close.
        const FileSizeLimit limit(1000);
        files.open(1, "MARVANE.DAT", FileMode::output);
        // The failure comes from one of these calls, so the close after the loop is not reached
        // and the test has to close the channel itself.
        for (int k = 0; k < 100; ++k) files.writeLine(1, line);
        files.close(1);
    };
    {
        SCOPED_TRACE("the cut-back works");
        EXPECT_FAILURE(writeRoster(), "Disk full in module FILE     at address 0001:001B");
        // The cut-back belongs to this close, so the file is looked at only after it.
        EXPECT_EQ(failureReport([&] { files.close(1); }), "(no failure)");
        EXPECT_EQ(readFile(path("MARVANE.DAT")), "");
    }
    {
        SCOPED_TRACE("the cut-back fails too");
        if (!auditArchitecture())
            GTEST_SKIP() << "the cut-back passed; its failure needs a seccomp filter, and the "
                            "architecture of this target's system calls is not known here";
        if (const std::string why = testing::seccompRefused(); !why.empty())
            GTEST_SKIP() << "the cut-back passed; its failure: " << why;
        clear();
        // `first` must hold the EFBIG of the size limit, 001B, and `second` the EIO of the failed
        // cut-back, 0005. The child exits with 0 only when both match.
        EXPECT_EXIT(
            {
                failEveryTruncate();
                const bool first = failureReport(writeRoster) == "Disk full in module FILE     at address 0001:001B";
                const bool second = failureReport([&] { files.close(1); }) ==
                                    "Device I/O error in module FILE     at address 0001:0005";
                std::_Exit(first && second ? 0 : 4);
            },
            ::testing::ExitedWithCode(0), "");
        const std::string kept = readFile(path("MARVANE.DAT"));
        EXPECT_EQ(kept.size(), 1000u);  // as much as the limit let through
        std::string lines;
        while (lines.size() < kept.size()) lines += line + "\r\n";
        // 1000 bytes are 35 whole lines, 980 bytes, and the first 20 characters of the next, so
        // the expected text is cut at the size found.
        EXPECT_EQ(kept, lines.substr(0, kept.size()));
    }
}

TEST_F(FileLayer, AFileSizeLimitOnABinaryWrite) {
    writeFile(path("EXITINFO.BBS"), "");
    const FileSizeLimit limit(1000);
    files.open(2, "EXITINFO.BBS", FileMode::binary);
    // The host may take the first 1000 bytes before it refuses the rest, so a short write must not
    // pass for success. 001B is 27, EFBIG.
    EXPECT_FAILURE(files.writeBlock(2, 1, std::string(2000, 'x')), "Disk full in module FILE     at address 0002:001B");
}

// ---------------------------------------------------------------- remove

// ---------------------------------------------------------------- bulk copy

// The bulk window copy against the loop it stands for: one readBlock and one
// writeBlock of four bytes per byte position.
struct CopyOutcome {
    std::string target;
    bool sourceAtEnd;
    bool targetAtEnd;
};

class BulkCopy : public FileLayer {
protected:
    // Opens SOURCE.BIN and TARGET.BIN, leaves the target's at-end state set
    // (a short read past its end) so that a write is seen to clear it, copies.
    template <typename Copy>
    CopyOutcome copyWith(Copy copy) {
        files.open(1, "SOURCE.BIN", FileMode::binary);
        files.open(2, "TARGET.BIN", FileMode::binary);
        files.readBlock(2, 1LL << 30, 4);
        copy();
        // atEnd of a closed channel fails, so both flags are taken before the closes, while the
        // content is read after them.
        CopyOutcome outcome{"", files.atEnd(1), files.atEnd(2)};
        files.close(1);
        files.close(2);
        outcome.target = readFile("TARGET.BIN");
        return outcome;
    }

    // A source of n bytes gives n - 3 windows, and one shorter than 4 bytes gives none, so nothing
    // is written then.
    void windowLoop() {
        for (long long position = 1;; ++position) {
            const std::string window = files.readBlock(1, position, 4);
            if (files.atEnd(1)) break;
            files.writeBlock(2, position, window);
        }
    }
};

// Each row says what the copy must leave, and both the copy and the loop it
// stands for must leave that: all of a source of at least one window over
// the target's first bytes (the rest of a longer target kept), or, from a
// shorter source, nothing at all.
TEST_F(BulkCopy, SameResultAsTheWindowLoop) {
    enum class Copied { all, nothing };
    struct Row {
        std::size_t source;
        std::size_t target;
        Copied copied;
    };
    const Row rows[] = {
        {0, 0, Copied::nothing},       {1, 10, Copied::nothing},
        {3, 10, Copied::nothing},      {4, 0, Copied::all},
        {4, 10, Copied::all},          {5, 3, Copied::all},
        {100, 1000, Copied::all},      {1000, 100, Copied::all},
        {65535, 1, Copied::all},       {65536, 70000, Copied::all},
        {65537, 0, Copied::all},       {150001, 200000, Copied::all},  // the template over a longer record
        {262143, 5, Copied::all},      {262144, 0, Copied::all},
        {262145, 9, Copied::all},      {300000, 500, Copied::all},
        {700001, 800000, Copied::all},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("source " + std::to_string(row.source) + ", target " + std::to_string(row.target));
        const std::string source = patternBytes(row.source, 'a');
        const std::string target = patternBytes(row.target, 'Z');
        const std::string expected =
            row.copied == Copied::nothing ? target : source + target.substr(std::min(source.size(), target.size()));
        writeFile(dir / "SOURCE.BIN", source);
        writeFile(dir / "TARGET.BIN", target);
        const CopyOutcome byBulk = copyWith([this] { files.copyWindows(1, 2, 4); });
        writeFile(dir / "TARGET.BIN", target);
        const CopyOutcome byLoop = copyWith([this] { windowLoop(); });
        EXPECT_TRUE(byBulk.target == expected) << "sizes " << byBulk.target.size() << " and " << expected.size();
        EXPECT_TRUE(byLoop.target == expected) << "sizes " << byLoop.target.size() << " and " << expected.size();
        // The source ends on the short read; a write clears the target's end.
        EXPECT_TRUE(byBulk.sourceAtEnd);
        EXPECT_EQ(byBulk.targetAtEnd, row.copied == Copied::nothing);
        EXPECT_EQ(byBulk.sourceAtEnd, byLoop.sourceAtEnd);
        EXPECT_EQ(byBulk.targetAtEnd, byLoop.targetAtEnd);
        EXPECT_EQ(readFile(dir / "SOURCE.BIN"), source);
    }
}

TEST_F(BulkCopy, ReadOnlyTargetFailsOnlyWhenSomethingIsWritten) {
    writeFile(dir / "TARGET.BIN", "OLD");
    ::chmod((dir / "TARGET.BIN").c_str(), 0444);

    writeFile(dir / "SOURCE.BIN", "abc");
    // Three bytes are less than one window, so nothing is written and the read-only target does no
    // harm; its binary open fell back to reading.
    const CopyOutcome shortSource = copyWith([this] { files.copyWindows(1, 2, 4); });
    EXPECT_EQ(shortSource.target, "OLD");

    writeFile(dir / "SOURCE.BIN", "abcdef");
    // Six bytes give windows at positions 1 to 3, and the first write is refused.
    EXPECT_FAILURE(copyWith([this] { files.copyWindows(1, 2, 4); }),
                   "Path/File access error in module FILE     at address 0002:000D");
    // The failure left copyWith before its two closes, so channel 1 is still open here.
    closeQuietly();
    EXPECT_EQ(readFile(dir / "TARGET.BIN"), "OLD");
}

}  // namespace
}  // namespace marvane
