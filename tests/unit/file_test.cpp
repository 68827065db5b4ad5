// The file layer against real files in a temporary directory: open modes,
// the host mapping of names, line reads, block reads and writes, remove.
// Failures end the process, so they are death tests whose standard output
// (sent to standard error for the matcher) is compared whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/fatal_stop.h"
#include "platform/file.h"
#include "tests/support/lock_holder.h"
#include "tests/support/death_tools.h"
#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::fileExists;
using testing::LockHolder;
using testing::LockKind;
using testing::exactly;
using testing::patternBytes;
using testing::readFile;
using testing::redirectForStop;
using testing::ScopedChdir;
using testing::ScopedTempDir;
using testing::writeFile;

// Drives the file channels against real files and compares the bytes on disk, the results of reads
// and the at-end state with tables of cases. The FileLayer fixture makes an empty directory
// current for each test and closes the channels at its end. A refusal ends the process, so
// EXPECT_STOP runs its statement in a child and wants exit status 1 and exactly the output built
// by stopOutput. Channels the parent opened are open in that child too, while those the child
// opens stay unknown to the parent, which afterwards checks what the child left on disk.
std::string stopOutput(std::string_view report) { return exactly(std::string("\n").append(report) + "\n"); }

// `report` is given without its line ends, which stopOutput adds. The statement may be a whole
// block in braces, but a comma in it has to stand inside parentheses, or the preprocessor takes
// what follows as the next argument.
#define EXPECT_STOP(statement, report)                                              \
    EXPECT_EXIT(                                                                    \
        {                                                                           \
            redirectForStop();                                                      \
            statement;                                                              \
        },                                                                          \
        ::testing::ExitedWithCode(1), stopOutput(report))

class FileLayer : public ::testing::Test {
protected:
    ScopedTempDir dir;
    ScopedChdir cd{dir.path()};

    // Runs before cd and dir are destroyed, so a channel a test left open is closed while its
    // directory still exists.
    void TearDown() override { file::closeAll(); }
    std::string path(std::string_view name) const { return dir / name; }
    // Takes write permission from the file alone. The directory stays writable, so the system
    // would still let the entry be deleted; a refusal to remove such a file has to come from the
    // file layer.
    void makeReadOnly(std::string_view name) const { ::chmod(path(name).c_str(), 0444); }
    // Empties the directory between the rows of a table.
    void clear() const {
        namespace fs = std::filesystem;
        // Both calls in the loop throw on failure, which fails the test, so a row does not start
        // among files of the row before it. Channels are not closed here; a test that opens one in
        // the parent has to close it itself.
        for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
    }
};

// ---------------------------------------------------------------- open modes

TEST_F(FileLayer, OpenModesCreateKeepAndCut) {
    struct Row {
        const char* name;
        // An empty string is an existing file of no bytes, which is a different case from nullopt.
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
        // Asked for in lower case, the name must find CASE.DAT, or create it under the upper-case
        // name, since that is the path read back below.
        file::open(3, "case.dat", row.mode);
        file::close(3);
        EXPECT_EQ(readFile(path("CASE.DAT")), row.after);
        ::chmod(path("CASE.DAT").c_str(), 0644);
    }
}

TEST_F(FileLayer, CloseOfAChannelNeverOpenedDoesNothing) {
    file::close(4);
    // open refuses channel 0, but close accepts it without a stop.
    file::close(0);
    file::close(9999);
    file::open(4, "A.DAT", FileMode::output);
    file::close(4);
    // The second close finds the channel already closed and must neither stop the run nor touch
    // the file.
    file::close(4);
    EXPECT_TRUE(fileExists(path("A.DAT")));
}

TEST_F(FileLayer, OutputWritesLinesWithCrLfAndNoCtrlZ) {
    file::open(1, "MARVANE.DAT", FileMode::output);
    file::writeLine(1, "Alice");
    file::writeLine(1, "");
    const std::string longLine(1500, 'x');  // more than the 512-byte buffer
    file::writeLine(1, longLine);
    file::close(1);
    // An empty line is CR LF alone, and nothing follows the last line end.
    EXPECT_EQ(readFile(path("MARVANE.DAT")), "Alice\r\n\r\n" + longLine + "\r\n");
}

TEST_F(FileLayer, ChannelsCanBeReusedAfterClose) {
    writeFile(path("ONE.DAT"), "1\r\n");
    writeFile(path("TWO.DAT"), "2\r\n");
    file::open(1, "ONE.DAT", FileMode::input);
    EXPECT_EQ(file::readLine(1), "1");
    file::close(1);
    // Had close left channel 1 in use, this open would stop with "File already open". The new file
    // is read from its start, with nothing left of the first one.
    file::open(1, "TWO.DAT", FileMode::input);
    EXPECT_EQ(file::readLine(1), "2");
}

TEST_F(FileLayer, InputAndBinaryOpensOfAFileAlreadyOpenAreAllowed) {
    writeFile(path("SHARED.DAT"), "x\r\n");
    // The append channel comes first, then input and binary join it. The other order is refused:
    // output or append of a file that is already open stops the run, as
    // RefusedOpensStopAndChangeNothing shows.
    file::open(5, "SHARED.DAT", FileMode::append);
    file::open(6, "shared.dat", FileMode::input);
    file::open(7, "SHARED.DAT", FileMode::binary);
    EXPECT_FALSE(file::atEnd(6));
}

TEST_F(FileLayer, LocksOfAnotherProcessThatDoNotConflict) {
    writeFile(path("LOCKED.DAT"), "line\r\n");
    // A shared lock, whether a record lock or an flock, lets an input open through. The same kinds
    // refuse output and append in LocksOfAnotherProcessThatConflictAreRefused.
    for (LockKind kind : {LockKind::recordShared, LockKind::flockShared}) {
        SCOPED_TRACE(testing::lockKindName(kind));
        LockHolder holder(path("LOCKED.DAT"), kind);
        file::open(1, "LOCKED.DAT", FileMode::input);
        EXPECT_EQ(file::readLine(1), "line");
        file::close(1);
    }
}

TEST_F(FileLayer, BinaryBehindASharedLockReadsButRefusesTheFirstWrite) {
    writeFile(path("LOCKED.DAT"), "abcd");
    LockHolder holder(path("LOCKED.DAT"), LockKind::recordShared);
    // A binary open succeeds where just reading is possible, and the refusal waits for the first
    // write. It then comes from writeBlock itself, not from a later close, since the statement
    // below holds nothing else. 000B is errno 11, EAGAIN on Linux.
    file::open(1, "LOCKED.DAT", FileMode::binary);
    EXPECT_EQ(file::readBlock(1, 1, 4), "abcd");
    EXPECT_STOP(file::writeBlock(1, 1, "WXYZ"),
                "Permission denied in module FILE     at address 0001:000B");
    EXPECT_EQ(readFile(path("LOCKED.DAT")), "abcd");
}

TEST_F(FileLayer, BinaryOnAReadOnlyFileRefusesTheFirstWrite) {
    writeFile(path("RO.DAT"), "abcd");
    makeReadOnly("RO.DAT");
    file::open(1, "RO.DAT", FileMode::binary);
    // Positions count from 1, so two bytes at 2 are "bc". Reading works on the read-only file; the
    // write below is refused with 000D, errno 13 (EACCES).
    EXPECT_EQ(file::readBlock(1, 2, 2), "bc");
    EXPECT_STOP(file::writeBlock(1, 1, "W"),
                "Path/File access error in module FILE     at address 0001:000D");
    EXPECT_EQ(readFile(path("RO.DAT")), "abcd");
}

// Every refusal of an open, and what it leaves on disk: a refused open
// changes nothing.
TEST_F(FileLayer, RefusedOpensStopAndChangeNothing) {
    struct Row {
        const char* name;
        // Runs in the parent before the child starts, and prepares files and directories but opens
        // no channel.
        std::function<void()> setUp;
        // Runs in the child. Where a row opens two files, the first open must succeed and the
        // second must stop; with channels 1 and 2 the report's 0002 shows which of them did.
        std::function<void()> statement;
        const char* report;
        // Runs in the parent after the child has ended, so it sees the disk as the refused open
        // left it.
        std::function<void()> check;
    };
    // The inner lambda outlives this call and keeps just the two pointers, so `name` and `content`
    // have to be string literals or something that lives as long.
    auto unchanged = [this](const char* name, const char* content) {
        return [this, name, content] { EXPECT_EQ(readFile(path(name)), content); };
    };
    // fileExists does not follow links, so even a dangling link left behind would count as a file.
    auto absent = [this](const char* name) {
        return [this, name] { EXPECT_FALSE(fileExists(path(name))); };
    };
    auto nothing = [] {};
    // The last four digits are the errno in hex: 0002 is ENOENT, 000D EACCES, 0015 (21) EISDIR,
    // and 0000 stands where no system error is reported. A plain file used as a directory gives
    // 0002 as well, like a missing directory. TEMPLATES.DAT fails because a name is split after
    // its eighth letter: TEMPLATE.S already has its full stop, and the one before DAT is a second.
    const Row rows[] = {
        {"input of a missing file", nothing,
         [] { file::open(1, "NONE.DAT", FileMode::input); },
         "File not found in module FILE     at address 0001:0002", absent("NONE.DAT")},
        {"binary without creation of a missing file", nothing,
         [] { file::open(1, "07.DAT", FileMode::binary, Creation::refused); },
         "File not found in module FILE     at address 0001:0002", absent("07.DAT")},
        {"output into a missing directory", nothing,
         [] { file::open(2, "NODIR\\X.DAT", FileMode::output); },
         "Path not found in module FILE     at address 0002:0002", absent("NODIR")},
        {"input through a file used as a directory",
         [this] { writeFile(path("PLAIN"), "p"); },
         [] { file::open(2, "PLAIN\\X.DAT", FileMode::input); },
         "Path not found in module FILE     at address 0002:0002", unchanged("PLAIN", "p")},
        {"output of a read-only file",
         [this] { writeFile(path("RO.DAT"), "keep"); makeReadOnly("RO.DAT"); },
         [] { file::open(1, "RO.DAT", FileMode::output); },
         "Path/File access error in module FILE     at address 0001:000D", unchanged("RO.DAT", "keep")},
        {"append of a read-only file",
         [this] { writeFile(path("RO.DAT"), "keep"); makeReadOnly("RO.DAT"); },
         [] { file::open(5, "RO.DAT", FileMode::append); },
         "Path/File access error in module FILE     at address 0005:000D", unchanged("RO.DAT", "keep")},
        {"input of a directory", [this] { ::mkdir(path("SUB").c_str(), 0755); },
         [] { file::open(1, "SUB", FileMode::input); },
         "Path/File access error in module FILE     at address 0001:0015", nothing},
        {"output of a directory", [this] { ::mkdir(path("SUB").c_str(), 0755); },
         [] { file::open(1, "sub", FileMode::output); },
         "Path/File access error in module FILE     at address 0001:0015", nothing},
        {"binary of a directory", [this] { ::mkdir(path("SUB").c_str(), 0755); },
         [] { file::open(2, "SUB", FileMode::binary); },
         "Path/File access error in module FILE     at address 0002:0015", nothing},
        {"a channel in use, input", [this] { writeFile(path("A.DAT"), "a"); },
         [] { file::open(1, "A.DAT", FileMode::input); file::open(1, "A.DAT", FileMode::input); },
         "File already open in module FILE     at address 0001:0000", nothing},
        {"a channel in use, binary, even for another file", nothing,
         [] { file::open(2, "A.DAT", FileMode::binary); file::open(2, "B.DAT", FileMode::binary); },
         "File already open in module FILE     at address 0002:0000", absent("B.DAT")},
        {"output of a file open for input", [this] { writeFile(path("A.DAT"), "roster"); },
         [] { file::open(1, "A.DAT", FileMode::input); file::open(2, "a.dat", FileMode::output); },
         "File already open in module FILE     at address 0002:0000", unchanged("A.DAT", "roster")},
        {"append of a file open in binary", [this] { writeFile(path("A.DAT"), "bin"); },
         [] { file::open(1, "A.DAT", FileMode::binary); file::open(5, "A.DAT", FileMode::append); },
         "File already open in module FILE     at address 0005:0000", unchanged("A.DAT", "bin")},
        {"output of a file open under another spelling of its directory",
         [this] { ::mkdir(path("Sub").c_str(), 0755); writeFile(path("Sub/A.DAT"), "x"); },
         [] { file::open(1, "SUB\\A.DAT", FileMode::input); file::open(2, "sub/a.dat", FileMode::output); },
         "File already open in module FILE     at address 0002:0000", unchanged("Sub/A.DAT", "x")},
        {"a bad character", nothing, [] { file::open(1, "A+B.DAT", FileMode::output); },
         "Bad file name in module FILE     at address 0001:0000", absent("A+B.DAT")},
        {"a second full stop after shaping", nothing,
         [] { file::open(1, "TEMPLATES.DAT", FileMode::output); },
         "Bad file name in module FILE     at address 0001:0000", absent("TEMPLATE.S")},
        {"a wildcard", nothing, [] { file::open(1, "*.DAT", FileMode::input); },
         "Bad file name in module FILE     at address 0001:0000", nothing},
        {"an empty name", nothing, [] { file::open(1, "", FileMode::output); },
         "Bad file name or number in module FILE     at address 0001:0000", nothing},
        {"channel number 0", nothing, [] { file::open(0, "A.DAT", FileMode::output); },
         "Bad file name or number in module FILE     at address 0000:0000", absent("A.DAT")},
        {"an operation on a channel not open", nothing, [] { file::readLine(3); },
         "Bad file name or number in module FILE     at address 0003:0000", nothing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        row.setUp();
        // The channels opened by a row end with its child, so the next row starts with channels 1,
        // 2 and 5 free again.
        EXPECT_STOP(row.statement(), row.report);
        row.check();
    }
}

TEST_F(FileLayer, LocksOfAnotherProcessThatConflictAreRefused) {
    struct Row {
        LockKind lock;
        FileMode mode;
        const char* report;
    };
    // An exclusive lock refuses input, output and binary here, a shared one output and append. A
    // binary open behind a shared lock is a case of its own: it succeeds and is refused at the
    // first write.
    const Row rows[] = {
        {LockKind::recordExclusive, FileMode::input,
         "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::flockExclusive, FileMode::input,
         "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::recordShared, FileMode::output,
         "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::flockShared, FileMode::append,
         "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::recordExclusive, FileMode::binary,
         "Permission denied in module FILE     at address 0001:000B"},
        {LockKind::flockExclusive, FileMode::output,
         "Permission denied in module FILE     at address 0001:000B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::lockKindName(row.lock));
        SCOPED_TRACE(static_cast<int>(row.mode));
        writeFile(path("LOCKED.DAT"), "kept\r\n");
        // The lock has to be held before the child tries its open, and still be held when the
        // child looks for it.
        LockHolder holder(path("LOCKED.DAT"), row.lock);
        EXPECT_STOP(file::open(1, "LOCKED.DAT", row.mode), row.report);
        // Output mode must not have cut the file before the lock was seen.
        EXPECT_EQ(readFile(path("LOCKED.DAT")), "kept\r\n");
    }
}

// ---------------------------------------------------------------- host names

TEST_F(FileLayer, NamesAreFoundWithoutRegardToLetterCase) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // host path, content
        const char* open;
        const char* expected;  // the first line read
    };
    // Names are upper-cased before the search, so asking for "abc.dat" takes ABC.DAT although a
    // host file abc.dat exists. Without such a file the lowest name in byte order wins: Abc.dat
    // comes before abc.dat because "A" is 0x41 and "a" is 0x61. A name without a full stop is
    // split after eight letters and cut after three more, so longfilename becomes LONGFILE.NAM and
    // loses its last "e"; README.TEXT is cut to README.TEX.
    const Row rows[] = {
        {"lower-case host file", {{"roster.dat", "lower"}}, "ROSTER.DAT", "lower"},
        {"mixed-case name asked", {{"Roster.Dat", "mixed"}}, "rOsTeR.dAt", "mixed"},
        {"exact spelling wins", {{"abc.dat", "lower"}, {"ABC.DAT", "upper"}}, "abc.dat", "upper"},
        {"else the first in byte order", {{"abc.dat", "lower"}, {"Abc.dat", "capital"}}, "ABC.DAT",
         "capital"},
        {"directory parts too", {{"Sub/Deeper/x.dat", "deep"}}, "sub\\DEEPER\\X.DAT", "deep"},
        {"forward slashes", {{"SUB/X.DAT", "slash"}}, "SUB/X.DAT", "slash"},
        {"doubled separators collapse", {{"SUB/X.DAT", "double"}}, "SUB\\\\X.DAT", "double"},
        {"dot and dot-dot pass through", {{"SUB/X.DAT", "dots"}}, ".\\SUB\\..\\SUB\\.\\X.DAT",
         "dots"},
        {"the drive is dropped", {{"X.DAT", "drive"}}, "C:X.DAT", "drive"},
        {"a long name is shaped to 8.3", {{"LONGFILE.NAM", "shaped"}}, "longfilename", "shaped"},
        {"a long extension is cut", {{"readme.tex", "cut"}}, "README.TEXT", "cut"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        for (const auto& [host, content] : row.files) {
            const std::string full = path(host);
            // A host path may hold directories, which must exist before writeFile can create the
            // file.
            std::filesystem::create_directories(std::filesystem::path(full).parent_path());
            writeFile(full, std::string(content) + "\r\n");
        }
        file::open(1, row.open, FileMode::input);
        EXPECT_EQ(file::readLine(1), row.expected);
        file::close(1);
    }
}

TEST_F(FileLayer, AbsoluteNamesTakeHostDirectoriesAsTheyAre) {
    // Host directory parts may be long and hold characters DOS refuses; the
    // hand-off also hands them over upper-cased.
    const std::string bbs = path("Ra System+Dir.with.dots");
    ::mkdir(bbs.c_str(), 0755);
    writeFile(bbs + "/exitinfo.bbs", "old");
    std::string upper = bbs;
    // toupper is undefined for a negative char, hence the cast to unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Three ways to the same file: the directory as the host spells it, the directory upper-cased,
    // and the upper-cased one behind a drive with a forward slash before the file name.
    for (const std::string& name : {bbs + "\\EXITINFO.BBS", upper + "\\EXITINFO.BBS",
                                    "C:" + upper + "/exitinfo.bbs"}) {
        SCOPED_TRACE(name);
        file::open(2, name, FileMode::binary);
        // Getting "old" back proves that the existing file was opened: binary mode creates a
        // missing file, and a new one would give three zero bytes.
        EXPECT_EQ(file::readBlock(2, 1, 3), "old");
        file::close(2);
    }
    EXPECT_FALSE(fileExists(bbs + "/EXITINFO.BBS"));
}

TEST_F(FileLayer, CreatedFilesGetTheUpperCasedDosName) {
    ::mkdir(path("sub").c_str(), 0755);
    // The directory is used under the name it has on the host, while the new file's name is
    // upper-cased. The names below also show shaping to 8.3 and the dropped drive.
    file::open(1, "sub\\marvane.dat", FileMode::output);
    file::close(1);
    file::open(2, "longfilename", FileMode::binary);
    file::close(2);
    file::open(5, "c:new.txt", FileMode::append);
    file::close(5);
    EXPECT_TRUE(fileExists(path("sub/MARVANE.DAT")));
    EXPECT_TRUE(fileExists(path("LONGFILE.NAM")));
    EXPECT_TRUE(fileExists(path("NEW.TXT")));
    EXPECT_FALSE(fileExists(path("sub/marvane.dat")));
}

TEST_F(FileLayer, ADanglingLinkIsCreatedThrough) {
    ::mkdir(path("elsewhere").c_str(), 0755);
    // The link's target is relative to the link's own directory. Its directory exists but the file
    // does not, so the open must follow the link and create the file there, instead of refusing or
    // replacing the link.
    ASSERT_EQ(::symlink("elsewhere/TARGET.REC", path("EXITINFO.BBS").c_str()), 0);
    file::open(2, "exitinfo.bbs", FileMode::binary);
    file::writeBlock(2, 1, "data");
    file::close(2);
    EXPECT_EQ(readFile(path("elsewhere/TARGET.REC")), "data");
}

// ---------------------------------------------------------------- line read

TEST_F(FileLayer, LineReadSplitsAtTheLineEndRules) {
    struct Row {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string wide(2000, 'w');
    // 511 letters put the CR in byte 512 and the LF in byte 513, so the pair is split at a
    // 512-byte boundary and the LF must still be dropped.
    const std::string edge(511, 'e');
    // An LF is dropped when it follows a CR that ended a line, and is text elsewhere. In "A\n\rB"
    // the LF is text, and the CR right after it then ends no line. CR CR LF ends two lines, "A"
    // and an empty one. The literals are split after \x1A because the hex escape would otherwise
    // take the letters A to F that follow as more digits.
    const Row rows[] = {
        {"CR LF line ends", "Alice\r\n1\r\n", {"Alice", "1"}},
        {"a lone CR ends a line", "A\rB\r", {"A", "B"}},
        {"a lone LF stays in the text", "A\nB\r\n", {"A\nB"}},
        {"a CR after a kept LF stays too", "A\n\rB\r\nC", {"A\n\rB", "C"}},
        {"CR CR LF gives an empty line", "A\r\r\nB", {"A", "", "B"}},
        {"a leading LF is kept", "\nA\r\n", {"\nA"}},
        {"zero bytes are left out", std::string("A\0B\0\r\n", 6), {"AB"}},
        {"Ctrl-Z ends the file", "AB\x1A" "CD\r\n", {"AB"}},
        {"Ctrl-Z right at the start", "\x1A" "AB\r\n", {}},
        {"an empty file", "", {}},
        {"a last line without CR", "one\r\nlast", {"one", "last"}},
        {"no length limit", wide + "\r\n", {wide}},
        {"CR LF across the buffer edge", edge + "\r\nX", {edge, "X"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path("LINES.DAT"), row.content);
        file::open(1, "LINES.DAT", FileMode::input);
        // atEnd is asked before each read, since a read at the end stops the process. It has to
        // look ahead: after the last CR LF it is already true, so no empty line is added.
        std::vector<std::string> lines;
        while (!file::atEnd(1)) lines.push_back(file::readLine(1));
        EXPECT_EQ(lines, row.lines);
        EXPECT_TRUE(file::atEnd(1));  // once true it stays true
        file::close(1);
    }
}

TEST_F(FileLayer, ReadingPastTheEndStops) {
    writeFile(path("LINES.DAT"), "last");
    // A last line without CR is still returned whole; it is the next read that stops.
    file::open(1, "LINES.DAT", FileMode::input);
    EXPECT_EQ(file::readLine(1), "last");
    EXPECT_STOP(file::readLine(1), "Input past end of file in module FILE     at address 0001:0000");
}

TEST_F(FileLayer, EndStaysSeenWhenTheFileGrows) {
    writeFile(path("LINES.DAT"), "a\x1A");
    file::open(6, "LINES.DAT", FileMode::input);
    EXPECT_EQ(file::readLine(6), "a");
    EXPECT_TRUE(file::atEnd(6));
    // writeFile cuts and refills the same file, so channel 6 would meet the new bytes if it read
    // again. The end, once seen at the Ctrl-Z, must hold all the same.
    writeFile(path("LINES.DAT"), "a\x1A" "more\r\n");
    EXPECT_TRUE(file::atEnd(6));
}

TEST_F(FileLayer, OperationsOfTheWrongMode) {
    writeFile(path("A.DAT"), "abc");
    struct Row {
        const char* name;
        FileMode mode;
        std::function<void()> statement;
    };
    // Each row pairs an operation with a mode that does not allow it; channel 1 is open each time,
    // so the report is about the mode and not about a bad number.
    const Row rows[] = {
        {"atEnd on output", FileMode::output, [] { file::atEnd(1); }},
        {"atEnd on append", FileMode::append, [] { file::atEnd(1); }},
        {"readLine on binary", FileMode::binary, [] { file::readLine(1); }},
        {"writeLine on input", FileMode::input, [] { file::writeLine(1, "x"); }},
        {"readBlock on input", FileMode::input, [] { file::readBlock(1, 1, 4); }},
        {"writeBlock on output", FileMode::output, [] { file::writeBlock(1, 1, "x"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The open belongs to the child, which leaves channel 1 free for the next row. The output
        // rows do cut A.DAT on disk, but the later rows need just that it exists, not its content.
        EXPECT_STOP(
            {
                file::open(1, "A.DAT", row.mode);
                row.statement();
            },
            "Bad file mode in module FILE     at address 0001:0000");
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
        // Bytes really read. The returned string has the full count in any case, filled up with
        // zero bytes.
        std::size_t got;
        bool atEnd;
    };
    // The end is set by a short read, not by reaching the last byte: four bytes at 3 of a 6-byte
    // file are bytes 3 to 6, full, so atEnd stays false. At 4 there are three left, and it becomes
    // true. A zero count cannot fall short. In the large row position 5 is index 4 of the string.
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
        file::open(1, "T.DAT", FileMode::binary);
        // A value no row expects, so a readBlock that left `got` untouched would be noticed.
        std::size_t got = 99;
        EXPECT_EQ(file::readBlock(1, row.position, row.count, &got), row.bytes);
        EXPECT_EQ(got, row.got);
        EXPECT_EQ(file::atEnd(1), row.atEnd);
        file::close(1);
        EXPECT_EQ(readFile(path("T.DAT")), row.content);  // never shortened
    }
}

TEST_F(FileLayer, AFullReadOrAnyWriteClearsTheEnd) {
    writeFile(path("T.DAT"), "abcdef");
    file::open(1, "T.DAT", FileMode::binary);
    // Two bytes are left at position 5 of six, so a read of four falls short and sets the end.
    file::readBlock(1, 5, 4);
    EXPECT_TRUE(file::atEnd(1));
    file::readBlock(1, 1, 4);
    EXPECT_FALSE(file::atEnd(1));
    file::readBlock(1, 6, 4);
    EXPECT_TRUE(file::atEnd(1));
    // Even a write of no bytes, which changes nothing in the file, clears the end.
    file::writeBlock(1, 1, "");
    EXPECT_FALSE(file::atEnd(1));
}

TEST_F(FileLayer, BlockPositionsBelowOneAreRefused) {
    writeFile(path("T.DAT"), "abc");
    file::open(2, "T.DAT", FileMode::binary);
    // The channel was opened in the parent and serves both checks, because each stop ends its own
    // child and leaves the parent's channel open.
    EXPECT_STOP(file::readBlock(2, 0, 4), "Bad record number in module FILE     at address 0002:0000");
    EXPECT_STOP(file::writeBlock(2, -5, "x"),
                "Bad record number in module FILE     at address 0002:0000");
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
    // The writes overlap, go backwards and cross 65536: sixteen bytes at 65530 run up to 65545,
    // and "zz" at 65535 then changes two bytes just before that edge. The large writes cover more
    // than 65536 bytes at once and fall partly over smaller ones written before.
    const Row rows[] = {
        {"into an empty file", "", {{1, "abcd"}, {3, "XY"}}},
        {"beyond the end leaves zeros", "ab", {{6, "end"}}},
        {"far beyond, past a window", "ab", {{200001, "far"}, {2, "near"}}},
        {"across a window edge", base, {{65530, "0123456789ABCDEF"}, {65535, "zz"}}},
        {"back and forth", base, {{250000, "late"}, {10, "early"}, {250002, "LATE"}, {11, "E"}}},
        {"a large write over small ones", base,
         {{100, "small"}, {1, patternBytes(100000, 3)}, {102, "s"}, {150000, patternBytes(70000, 4)}}},
        {"growing a file window by window", "", {{1, patternBytes(70000, 5)}, {70001, patternBytes(70000, 6)}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path("T.DAT"), row.before);
        // A plain string that takes the same writes is the model of the file. Position p in the
        // file is index p - 1 here.
        std::string expected = row.before;
        file::open(2, "T.DAT", FileMode::binary);
        for (const Write& w : row.writes) {
            file::writeBlock(2, w.position, w.bytes);
            const std::size_t at = static_cast<std::size_t>(w.position - 1);
            // A write past the end grows the file with zeros in the gap: "end" at 6 after "ab"
            // makes the size 5 + 3 = 8, with bytes 3 to 5 zero. A write inside the file leaves its
            // size alone.
            if (expected.size() < at + w.bytes.size()) expected.resize(at + w.bytes.size(), '\0');
            expected.replace(at, w.bytes.size(), w.bytes);
            // The channel's own reads see what was written, before any write-out.
            for (long long p : {w.position, w.position - 2, w.position + 1}) {
                // Two before the write lies below 1 when the write is at 1 or 2, and a read there
                // would stop the process.
                if (p < 1) continue;
                const std::size_t from = static_cast<std::size_t>(p - 1);
                // Near the end fewer than eight bytes are left, and readBlock fills up with zeros,
                // so the model's piece is padded in the same way. The test of `from` is there
                // because substr throws when it starts beyond the end.
                std::string want = from < expected.size() ? expected.substr(from, 8) : "";
                want.resize(8, '\0');
                EXPECT_EQ(file::readBlock(2, p, 8), want) << "read at " << p;
            }
        }
        file::close(2);
        // The reads above went through the channel; this one sees what the close has put on disk.
        EXPECT_EQ(readFile(path("T.DAT")), expected);
    }
}

// The hand-off's copy: four-byte windows, one per byte position.
TEST_F(FileLayer, WindowCopyReproducesTheTemplateOverALongerFile) {
    const std::string source = patternBytes(150001, 7);
    const std::string longer = patternBytes(200000, 8);
    writeFile(path("01.DAT"), source);
    writeFile(path("EXITINFO.BBS"), longer);
    file::open(1, "01.DAT", FileMode::binary, Creation::refused);
    file::open(2, "exitinfo.bbs", FileMode::binary);
    for (long long position = 1;; ++position) {
        const std::string window = file::readBlock(1, position, 4);
        // The last full window starts at 149998 and ends with byte 150001, the last of the source.
        // The read at 149999 falls short and ends the loop, so its zero-filled window must not be
        // written.
        if (file::atEnd(1)) break;
        file::writeBlock(2, position, window);
    }
    file::close(1);
    file::close(2);
    // The target is never cut: its bytes 150002 to 200000 stay behind the copied ones.
    EXPECT_EQ(readFile(path("EXITINFO.BBS")), source + longer.substr(source.size()));
}

// ---------------------------------------------------------------- disk full

class DiskFull : public FileLayer {
protected:
    // /dev/full can be opened, but a write to it fails with ENOSPC, errno 28, the 001C of the
    // reports below. The link gives it a name in the test's directory that the file layer accepts.
    void SetUp() override { ASSERT_EQ(::symlink("/dev/full", path("FULL.BIN").c_str()), 0); }
};

// Everything happens in the dying child: a channel left holding data that
// does not fit would stop the test process itself at its tear-down.
TEST_F(DiskFull, BufferedBlockWritesReportAtClose) {
    EXPECT_STOP(
        {
            file::open(2, "FULL.BIN", FileMode::binary);
            file::writeBlock(2, 1, "abcd");  // buffered: the full disk shows later
            file::close(2);
        },
        "Disk full in module FILE     at address 0002:001C");
}

TEST_F(DiskFull, ALargeBlockWriteReportsAtOnce) {
    // The _Exit is reached only if writeBlock returns without a report. Status 3 then fails the
    // check, and leaving this way closes no channel, so a later write-out cannot give the expected
    // report in its place.
    EXPECT_STOP(
        {
            file::open(2, "FULL.BIN", FileMode::binary);
            file::writeBlock(2, 1, patternBytes(100000, 1));
            std::_Exit(3);
        },
        "Disk full in module FILE     at address 0002:001C");
}

TEST_F(DiskFull, BufferedLinesReportWhenTheBufferFills) {
    // 600 letters with CR LF do not fit the 512-byte buffer, so writeLine itself has to report,
    // with no close to help it.
    EXPECT_STOP(
        {
            file::open(1, "FULL.BIN", FileMode::output);
            file::writeLine(1, std::string(600, 'x'));
            std::_Exit(3);
        },
        "Disk full in module FILE     at address 0001:001C");
}

TEST_F(DiskFull, TheEndOfARunStillReportsItOnce) {
    writeFile(path("KEPT.DAT"), "");
    // Channels 1 and 2 both hold data that does not fit. The whole output is compared, so a second
    // report, for channel 2, would fail the test, and the status must be 1 although endRun was
    // called without a failure.
    EXPECT_STOP(
        {
            file::open(1, "FULL.BIN", FileMode::binary);
            file::open(2, "FULL.BIN", FileMode::binary);
            file::open(3, "KEPT.DAT", FileMode::binary);
            file::writeBlock(1, 1, "abcd");
            file::writeBlock(2, 1, "efgh");
            file::writeBlock(3, 1, "kept");
            endRun();
        },
        "Disk full in module FILE     at address 0001:001C");
    // The other channels were still closed, and written out, after the stop.
    EXPECT_EQ(readFile(path("KEPT.DAT")), "kept");
}

// A file may grow to 1000 bytes, and going past it fails the write (EFBIG)
// instead of killing the process.
void limitFileSize() {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    // The hard limit goes down with the soft one, and an unprivileged process cannot raise it
    // again. Call this in a death test's child, since in the test process it would bind the tests
    // that follow.
    limit.rlim_cur = limit.rlim_max = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// From here on every ftruncate of this process fails with EIO, as on a disk
// that has gone bad.
void failEveryTruncate() {
    // Loads the number of the system call and compares it with ftruncate. On a match the jump
    // skips nothing and the next instruction returns EIO; otherwise it skips that one and the call
    // is allowed. A filter cannot be taken off again, so this too belongs in a child.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_ftruncate, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // An unprivileged process may install a filter only after no_new_privs is set, so the order of
    // the two calls matters.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
        std::perror("seccomp filter");
        // Where the filter is refused, status 3 makes the test fail rather than go on with a
        // cut-back that works.
        std::_Exit(3);
    }
}

// A roster whose write-out fails is cut back to nothing. When the cut-back
// fails as well, the run still ends with the one report of the first
// failure, and what was written out before it stays.
TEST_F(FileLayer, AFileSizeLimitIsADiskFullThatCutsTheRosterBack) {
    // 26 letters and CR LF make 28 bytes, so the hundred lines below come to 2800 bytes, well past
    // the limit of 1000.
    const std::string line = "A user name of some length";
    struct Row {
        const char* name;
        bool cutBackFails;
        std::size_t kept;  // bytes left in the roster
    } rows[] = {
        {"the cut-back works", false, 0},
        {"the cut-back fails too", true, 1000},  // as much as the limit let through
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        // The report carries 001B, errno 27 (EFBIG), yet its text is "Disk full", as for ENOSPC.
        // The limit and the filter are set in the child, so the parent can write and clear files
        // freely afterwards.
        EXPECT_STOP(
            {
                limitFileSize();
                if (row.cutBackFails) failEveryTruncate();
                file::open(1, "MARVANE.DAT", FileMode::output);
                for (int k = 0; k < 100; ++k) file::writeLine(1, line);
                file::close(1);
            },
            "Disk full in module FILE     at address 0001:001B");
        const std::string kept = readFile(path("MARVANE.DAT"));
        EXPECT_EQ(kept.size(), row.kept);
        std::string lines;
        while (lines.size() < kept.size()) lines += line + "\r\n";
        // The 1000 bytes kept are 35 whole lines, 980 bytes, and the first 20 bytes of the next.
        // The expected text is built until it is long enough and then cut; with nothing kept, both
        // sides are empty.
        EXPECT_EQ(kept, lines.substr(0, kept.size()));
    }
}

TEST_F(FileLayer, AFileSizeLimitOnABinaryWriteOut) {
    writeFile(path("EXITINFO.BBS"), "");
    // 2000 bytes go past the limit of 1000. Write and close are both in the statement, so the
    // report may come from either.
    EXPECT_STOP(
        {
            limitFileSize();
            file::open(2, "EXITINFO.BBS", FileMode::binary);
            file::writeBlock(2, 1, std::string(2000, 'x'));
            file::close(2);
        },
        "Disk full in module FILE     at address 0002:001B");
}

// ---------------------------------------------------------------- remove

TEST_F(FileLayer, RemoveDeletesWhatMatches) {
    struct Row {
        const char* name;
        std::vector<const char*> files;
        const char* remove;
        // The names out of `files` that must survive; the rest must be gone.
        std::vector<const char*> left;
    };
    const Row rows[] = {
        {"one file", {"MARVANE.DAT", "OTHER.DAT"}, "MARVANE.DAT", {"OTHER.DAT"}},
        {"without regard to case", {"Marvane.dat"}, "marvane.DAT", {}},
        {"star matches case-insensitively", {"a.tmp", "B.TMP", "c.dat", "d.tmpx", "long-name.tmp"},
         "*.TMP", {"c.dat", "d.tmpx", "long-name.tmp"}},
        {"star without an extension", {"NOEXT", "WITH.EXT"}, "*", {"WITH.EXT"}},
        {"star dot star", {"NOEXT", "WITH.EXT", "x.y.z"}, "*.*", {"x.y.z"}},
        {"question marks", {"1.DAT", "10.DAT", "2.DAT", "100.DAT"}, "??.DAT", {"100.DAT"}},
        {"a question mark matches the padding", {"1.DAT", "10.DAT"}, "1?.DAT", {}},
        {"in a directory", {"SUB/01.DAT", "02.DAT"}, "sub\\*.dat", {"02.DAT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        for (const char* name : row.files) {
            std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
            writeFile(path(name), "x");
        }
        ::mkdir(path("DIR.TMP").c_str(), 0755);  // directories never match
        file::remove(row.remove);
        for (const char* name : row.files) {
            const bool kept = std::find_if(row.left.begin(), row.left.end(), [&](const char* l) {
                                  // The string_view makes this a comparison of the texts; two
                                  // plain char pointers would be compared by address.
                                  return std::string_view(l) == name;
                              }) != row.left.end();
            EXPECT_EQ(fileExists(path(name)), kept) << name;
        }
        EXPECT_TRUE(fileExists(path("DIR.TMP")));
    }
}

TEST_F(FileLayer, RefusedRemovesDeleteNothing) {
    struct Row {
        const char* name;
        // Runs in the parent, also where it opens a channel: the child then finds channel 6 open
        // on A.DAT and must refuse to remove it.
        std::function<void()> setUp;
        const char* remove;
        const char* report;
        std::vector<const char*> kept;
    };
    // A remove has no channel, so the first number is 0000. One read-only match refuses the whole
    // pattern: A.DAT could be deleted but has to stay along with B.DAT. A directory asked for by
    // its plain name is refused with 0015, whereas a pattern that matches other files passes over
    // it.
    const Row rows[] = {
        {"no file", [] {}, "MARVANE.DAT", "File not found in module FILE     at address 0000:0002", {}},
        {"no match", [this] { writeFile(path("A.DAT"), "x"); }, "*.TMP",
         "File not found in module FILE     at address 0000:0002", {"A.DAT"}},
        {"a missing directory", [] {}, "NODIR\\*.DAT",
         "Path not found in module FILE     at address 0000:0002", {}},
        {"a file open on a channel",
         [this] { writeFile(path("A.DAT"), "x"); file::open(6, "A.DAT", FileMode::input); },
         "a.dat", "File already open in module FILE     at address 0000:0000", {"A.DAT"}},
        {"a read-only file", [this] { writeFile(path("A.DAT"), "x"); makeReadOnly("A.DAT"); },
         "A.DAT", "Path/File access error in module FILE     at address 0000:000D", {"A.DAT"}},
        {"one read-only file among the matches",
         [this] {
             writeFile(path("A.DAT"), "x");
             writeFile(path("B.DAT"), "x");
             makeReadOnly("B.DAT");
         },
         "?.DAT", "Path/File access error in module FILE     at address 0000:000D",
         {"A.DAT", "B.DAT"}},
        {"a directory", [this] { ::mkdir(path("A.DAT").c_str(), 0755); }, "A.DAT",
         "Path/File access error in module FILE     at address 0000:0015", {"A.DAT"}},
        {"a bad name", [] {}, "A;B", "Bad file name in module FILE     at address 0000:0000", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        clear();
        row.setUp();
        EXPECT_STOP(file::remove(row.remove), row.report);
        // Frees channel 6, which one row opened in the parent; left open, it would still be in use
        // while the next rows clear the directory and make a new A.DAT.
        file::closeAll();
        for (const char* name : row.kept) EXPECT_TRUE(fileExists(path(name))) << name;
    }
}

}  // namespace
}  // namespace marvane
