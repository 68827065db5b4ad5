// Reading and writing the roster file on real files.
#include "roster/roster_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/failure_report.h"
#include "tests/support/temp_dir.h"

namespace marvane {
namespace {

using testing::ScopedChdir;
using testing::ScopedTempDir;

// Checks RosterFile against real files, comparing raw bytes and the names read. The read tests
// plant exact bytes and read them through the fixture's channels; the write tests open channel 1
// themselves, pass it to writeEntries and close it before looking at the file. The run's current
// directory is the temporary one, so the bare name MARVANE.DAT and the path built from dir mean
// the same file.
class RosterFileTest : public ::testing::Test {
protected:
    ScopedTempDir dir;
    // Built from dir, so it must stay declared after it; destruction then runs in reverse, with
    // dir last.
    ScopedChdir inDir{dir.path()};
    FileChannels files;
};

std::vector<std::string> namesOf(const Roster& roster) {
    // Takes the first count slots only; count must not exceed the slots in names, or the end
    // iterator runs past them.
    return {roster.names.begin(), roster.names.begin() + roster.count};
}

std::string entries(int count) {
    std::string text;
    // Two lines per entry: entries(2) gives User 1, 1, User 2, 2, and entries(10) fills exactly
    // twenty lines.
    for (int k = 1; k <= count; ++k) text += "User " + std::to_string(k) + "\r\n" + std::to_string(k) + "\r\n";
    return text;
}

TEST_F(RosterFileTest, ReadsEntriesAsWritten) {
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> names;
    } rows[] = {
        {"one entry", "Alice\r\n1\r\n", {"Alice"}},
        {"last number line without CR LF", "Alice\r\n1", {"Alice"}},
        {"number line not interpreted", "Alice\r\n7\r\nBob\r\nnot a number\r\n", {"Alice", "Bob"}},
        {"empty name", "\r\n1\r\nBob\r\n2\r\n", {"", "Bob"}},
        {"commas and quotes verbatim", "Smith, \"Jo\"\r\n1\r\n", {"Smith, \"Jo\""}},
        {"blanks kept", "  Al  \r\n1\r\n", {"  Al  "}},
        {"Ctrl-Z where an entry begins",
         "Alice\r\n1\r\n\x1A"
         "Bob\r\n2\r\n",
         {"Alice"}},
        {"ten entries",
         entries(10),
         {"User 1", "User 2", "User 3", "User 4", "User 5", "User 6", "User 7", "User 8", "User 9", "User 10"}},
        {"only the first ten of twelve",
         entries(12),
         {"User 1", "User 2", "User 3", "User 4", "User 5", "User 6", "User 7", "User 8", "User 9", "User 10"}},
        {"beyond line twenty the count does not matter",
         entries(10) + "odd\r\n",
         {"User 1", "User 2", "User 3", "User 4", "User 5", "User 6", "User 7", "User 8", "User 9", "User 10"}},
        {"code page 437 bytes kept", "Ren\x82\r\n1\r\n", {"Ren\x82"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::writeFile(dir / "MARVANE.DAT", row.bytes);
        EXPECT_EQ(namesOf(RosterFile::read(files, "MARVANE.DAT")), row.names);
        EXPECT_EQ(testing::readFile(dir / "MARVANE.DAT"), row.bytes) << "reading changed the file";
    }
}

// Each row leaves a last name without its number line: entries(9) is eighteen lines, so one more
// name makes nineteen. Without any CR LF the whole LF-only text counts as a single line.
TEST_F(RosterFileTest, EntryWithoutNumberLineIsInputPastEnd) {
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"one line", "Alice\r\n"},
        {"three lines", "Alice\r\n1\r\nBob\r\n"},
        {"LF-only lines read as one name", "Alice\n1\nBob\n2\n"},
        {"nineteen lines", entries(9) + "Tenth\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::writeFile(dir / "MARVANE.DAT", row.bytes);
        EXPECT_FAILURE(RosterFile::read(files, "MARVANE.DAT"),
                       "Input past end of file in module FILE     at address 0001:0000");
        // The stop leaves the roster open; a run's end closes it.
        files.close(1);
    }
}

TEST_F(RosterFileTest, WritesNameAndNumberLines) {
    Roster roster;
    roster.names[0] = std::string("A");
    roster.names[1] = "B, \"the second\"";
    roster.count = 2;
    // Opened in lower case but compared below as MARVANE.DAT, so this also checks that the file is
    // created under the upper-case name.
    files.open(1, "marvane.dat", FileMode::output);
    RosterFile::writeEntries(files, 1, roster);
    files.close(1);
    EXPECT_EQ(testing::readFile(dir / "MARVANE.DAT"), "A\r\n1\r\nB, \"the second\"\r\n2\r\n");
}

TEST_F(RosterFileTest, TenEntriesRoundTrip) {
    Roster roster;
    // Slot 0 becomes "Name x" and slot 9 has nine more blanks before the x, so swapped names or
    // lost blanks show up.
    for (int k = 0; k < Roster::capacity; ++k) roster.names[k] = "Name " + std::string(k, ' ') + "x";
    roster.count = Roster::capacity;
    files.open(1, "MARVANE.DAT", FileMode::output);
    RosterFile::writeEntries(files, 1, roster);
    files.close(1);
    const std::string bytes = testing::readFile(dir / "MARVANE.DAT");
    // Comparing names alone would miss a wrong number line; this one must be exactly 10, with no
    // padding.
    EXPECT_NE(bytes.find("\r\n10\r\n"), std::string::npos);
    EXPECT_EQ(namesOf(RosterFile::read(files, "MARVANE.DAT")), namesOf(roster));
}

}  // namespace
}  // namespace marvane
