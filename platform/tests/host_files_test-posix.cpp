// The POSIX host's files on the real host calls, in a temporary directory:
// what a path's status says, the locks of two open file descriptions, the
// removal of a file still open, and the trusted open's walk. The walk's
// races are rows: its calls go through a table (trusted_open-linux.h) whose
// entries here change the directory at a chosen call, before passing it on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_files.h"
#include "tests/support/temp_dir.h"
#include "trusted_open-linux.h"

namespace marvane::host {
namespace {

using testing::fileExists;
using testing::readFile;
using testing::ScopedTempDir;
using testing::writeFile;

std::string contents(FileHandle file) {
    std::string bytes(64, '\0');
    std::size_t got = 0;
    EXPECT_EQ(readAt(file, 0, bytes.data(), bytes.size(), got), 0);
    bytes.resize(got);
    return bytes;
}

TEST(PosixFiles, WhatAPathsStatusSays) {
    ScopedTempDir dir;
    writeFile(dir / "PLAIN", "12345");
    writeFile(dir / "LOCKED", "x");
    ::chmod((dir / "LOCKED").c_str(), 0444);
    ::mkdir((dir / "SUB").c_str(), 0755);
    ::mkfifo((dir / "PIPE").c_str(), 0644);
    ASSERT_EQ(::symlink((dir / "PLAIN").c_str(), (dir / "LINK").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "GONE").c_str(), (dir / "DANGLING").c_str()), 0);
    struct Row {
        const char* name;
        bool exists, directory, regular, fifo, readOnly;
        std::uint64_t size;
    };
    const Row rows[] = {
        {"PLAIN", true, false, true, false, false, 5},
        {"LOCKED", true, false, true, false, true, 1},  // the owner's write bit, root or not
        {"SUB", true, true, false, false, false, 0},
        {"PIPE", true, false, false, true, false, 0},
        {"LINK", true, false, true, false, false, 5},  // links are followed
        {"DANGLING", false, false, false, false, false, 0},
        {"MISSING", false, false, false, false, false, 0},  // no error: it is not there
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileStatus status;
        ASSERT_EQ(pathStatus(dir / row.name, status), 0);
        EXPECT_EQ(status.exists, row.exists);
        EXPECT_EQ(status.directory, row.directory);
        EXPECT_EQ(status.regular, row.regular);
        EXPECT_EQ(status.fifo, row.fifo);
        EXPECT_EQ(status.readOnly, row.readOnly);
        if (row.regular) {
            EXPECT_EQ(status.size, row.size);
        }
    }
    FileStatus throughLink, plain;
    ASSERT_EQ(pathStatus(dir / "LINK", throughLink), 0);
    ASSERT_EQ(pathStatus(dir / "PLAIN", plain), 0);
    EXPECT_EQ(throughLink.device, plain.device);
    EXPECT_EQ(throughLink.id, plain.id);
    FileStatus below;
    EXPECT_EQ(pathStatus(dir / "PLAIN/below", below), ENOTDIR);
}

// The locks belong to the open file description: another description of the
// file conflicts with them, a second descriptor of the same one never drops
// them by its close.
TEST(PosixFiles, LocksOfTwoDescriptions) {
    ScopedTempDir dir;
    writeFile(dir / "ROSTER", "x");
    struct Row {
        const char* name;
        bool firstExclusive;
        bool secondExclusive;
        int secondGets;
    };
    const Row rows[] = {
        {"shared beside shared", false, false, 0},
        {"exclusive beside shared", false, true, EAGAIN},
        {"shared beside exclusive", true, false, EAGAIN},
        {"exclusive beside exclusive", true, true, EAGAIN},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileHandle first = noFile, second = noFile;
        ASSERT_EQ(openExisting(dir / "ROSTER", Access::readWrite, first), 0);
        ASSERT_EQ(openExisting(dir / "ROSTER", Access::readWrite, second), 0);
        ASSERT_EQ(lockFile(first, row.firstExclusive), 0);
        // Another descriptor of the first description, closed again.
        ::close(::dup(static_cast<int>(first)));
        EXPECT_EQ(lockFile(second, row.secondExclusive), row.secondGets);
        // Let go, the lock is the other description's to take.
        unlockFile(first);
        EXPECT_EQ(lockFile(second, row.secondExclusive), 0);
        EXPECT_EQ(closeFile(first), 0);
        EXPECT_EQ(closeFile(second), 0);
    }
}

TEST(PosixFiles, RemovingAnOpenFileTakesOnlyThatFile) {
    ScopedTempDir dir;
    struct Row {
        const char* name;
        std::function<void(const std::string&)> meanwhile;
        bool removed;
        std::optional<std::string> left;  // what the name holds afterwards
    };
    const Row rows[] = {
        {"still the open file", [](const std::string&) {}, true, std::nullopt},
        {"another file renamed into its place",
         [&dir](const std::string& path) {
             writeFile(dir / "NEW", "theirs");
             ASSERT_EQ(::rename((dir / "NEW").c_str(), path.c_str()), 0);
         },
         false, "theirs"},
        {"already gone", [](const std::string& path) { ::unlink(path.c_str()); }, false, std::nullopt},
        {"its directory gone",
         [&dir](const std::string& path) {
             ::unlink(path.c_str());
             ::rmdir((dir / "SUB").c_str());
         },
         false, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::mkdir((dir / "SUB").c_str(), 0755);
        const std::string path = dir / "SUB/RECORD";
        writeFile(path, "ours");
        FileHandle file = noFile;
        ASSERT_EQ(openExisting(path, Access::readWrite, file), 0);
        row.meanwhile(path);
        bool removed = true;
        EXPECT_EQ(removeOpenFile(path, file, removed), 0);
        EXPECT_EQ(removed, row.removed);
        EXPECT_EQ(fileExists(path), row.left.has_value());
        if (row.left) {
            EXPECT_EQ(readFile(path), *row.left);
        }
        EXPECT_EQ(closeFile(file), 0);
        ::unlink(path.c_str());
    }
}

// A flush of a file, and of the directory a file was made in, through
// descriptors that can be flushed; a missing file's directory is an error.
TEST(PosixFiles, FlushAFileAndItsDirectory) {
    ScopedTempDir dir;
    const std::string path = dir / "MARVANE.DAT";
    FileHandle file = noFile;
    ASSERT_EQ(createFile(path, Access::readWrite, file, Links::trusted), 0);
    ASSERT_EQ(writeNext(file, "Alice\r\n1\r\n", 10), 0);
    EXPECT_EQ(flushFile(file), 0);
    EXPECT_EQ(flushDirectoryOf(path), 0);
    EXPECT_EQ(closeFile(file), 0);
    EXPECT_EQ(flushDirectoryOf(dir / "GONE"), ENOENT);
}

// ---------------------------------------------------------------- the walk

// The row that the table's entries below act for: what it does to the
// directory, and before which call of which kind (1 = the first).
struct Race {
    enum class At { open, make } at = At::open;
    int from = 1;  // the first call it acts before
    int to = 1;    // the last one (a large number: every one)
    std::function<void()> change;
    int opens = 0;
    int makes = 0;
};
Race* race = nullptr;

void actBefore(Race::At at, int call) {
    if (race && race->at == at && call >= race->from && call <= race->to) race->change();
}

int racedOpen(int at, const std::string& name, int flags, mode_t permissions, FileHandle& file, struct stat& st) {
    actBefore(Race::At::open, ++race->opens);
    return systemTrustedOpenCalls().open(at, name, flags, permissions, file, st);
}

int racedMake(int at, const std::string& name, int flags, FileHandle& file, struct stat& st) {
    actBefore(Race::At::make, ++race->makes);
    return systemTrustedOpenCalls().make(at, name, flags, file, st);
}

class TrustedOpen : public ::testing::Test {
protected:
    ScopedTempDir dir;
    const std::string record = dir / "RECORD";
    const TrustedOpenCalls raced{systemTrustedOpenCalls().hold, racedOpen, racedMake};

    void TearDown() override { race = nullptr; }

    // Puts `bytes` in the record's place, as another program's rename would.
    void replaceRecord(const std::string& bytes) {
        writeFile(dir / "REPLACEMENT", bytes);
        ASSERT_EQ(::rename((dir / "REPLACEMENT").c_str(), record.c_str()), 0);
    }
    void linkRecordTo(const std::string& target) {
        ::unlink(record.c_str());
        ASSERT_EQ(::symlink(target.c_str(), record.c_str()), 0);
    }

    using Open = int (*)(const std::string&, int, bool, FileHandle&, struct stat&, const TrustedOpenCalls&);
    struct Row {
        const char* name;
        bool recordThere;  // before the open
        bool create;
        Race race;
        int error;
        std::string opened;  // what the file opened holds
        int opens;           // the open calls made
        int makes;
    };
    static Race noRace() {
        return {Race::At::open, 1, 0, [] {}};
    }

    // Each row through `open` with the raced table: the calls it made, and
    // the very file its last look saw, with nothing else touched.
    void check(Open open, const std::vector<Row>& rows) {
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            ::unlink(record.c_str());
            writeFile(dir / "OTHER", "other");
            if (row.recordThere) writeFile(record, "record");
            Race current = row.race;
            race = &current;
            FileHandle file = noFile;
            struct stat st{};
            EXPECT_EQ(open(record, O_RDWR, row.create, file, st, raced), row.error) << std::strerror(row.error);
            race = nullptr;
            EXPECT_EQ(current.opens, row.opens);
            EXPECT_EQ(current.makes, row.makes);
            if (row.error) {
                EXPECT_EQ(file, noFile);
                continue;
            }
            ASSERT_NE(file, noFile);
            EXPECT_EQ(contents(file), row.opened);
            FileStatus opened, named;
            ASSERT_EQ(handleStatus(file, opened), 0);
            ASSERT_EQ(pathStatus(record, named), 0);
            EXPECT_EQ(opened.id, named.id);
            // What the open said it opened is that file.
            EXPECT_EQ(static_cast<std::uint64_t>(st.st_ino), opened.id);
            EXPECT_EQ(readFile(dir / "OTHER"), "other");
            EXPECT_EQ(closeFile(file), 0);
        }
    }
};

// The walk, for a last part that is or has become a link: a file swapped
// between its look and its open is looked at again.
TEST_F(TrustedOpen, AFileSwappedBetweenTheLookAndTheOpenIsLookedAtAgain) {
    const auto replace = [this](const char* bytes) { return [this, bytes] { replaceRecord(bytes); }; };
    check(
        walkTrusted,
        {
            {"another file put in its place",
             true,
             false,
             {Race::At::open, 1, 1, replace("replacement")},
             0,
             "replacement",
             2,
             0},
            {"another file put in its place, and the open may create",
             true,
             true,
             {Race::At::open, 1, 1, replace("replacement")},
             0,
             "replacement",
             2,
             0},
            {"a link of the user's own put in its place",
             true,
             false,
             {Race::At::open, 1, 1, [this] { linkRecordTo(dir / "OTHER"); }},
             0,
             "other",
             2,
             0},
            {"taken away, and the open may make it",
             true,
             true,
             {Race::At::open, 1, 1, [this] { ::unlink(record.c_str()); }},
             0,
             "",
             1,
             1},
            {"taken away, and the open may not make it",
             true,
             false,
             {Race::At::open, 1, 1, [this] { ::unlink(record.c_str()); }},
             ENOENT,
             "",
             1,
             0},
            {"made by another program before the create",
             false,
             true,
             {Race::At::make, 1, 1, replace("theirs")},
             0,
             "theirs",
             1,
             1},
            {"a link of the user's own made before the create",
             false,
             true,
             {Race::At::make, 1, 1, [this] { linkRecordTo(dir / "OTHER"); }},
             0,
             "other",
             1,
             1},
            {"swapped again at every look", true, false, {Race::At::open, 1, 1000, replace("again")}, ELOOP, "", 40, 0},
            {"swapped for a while, then left alone",
             true,
             false,
             {Race::At::open, 1, 39, replace("settled")},
             0,
             "settled",
             40,
             0},
        });
}

// A name that ends in no link is one open, or one exclusive create where the
// file is missing; a link there, or a file made between the open and the
// create, takes the walk, which follows only the user's own link.
TEST_F(TrustedOpen, ANameThatEndsInNoLinkIsOneOpen) {
    const auto link = [this] { linkRecordTo(dir / "OTHER"); };
    check(
        openTrusted,
        {
            {"a file", true, false, noRace(), 0, "record", 1, 0},
            {"a file, and the open may create", true, true, noRace(), 0, "record", 1, 0},
            {"missing, and the open may make it", false, true, noRace(), 0, "", 1, 1},
            {"missing, and the open may not make it", false, false, noRace(), ENOENT, "", 1, 0},
            {"a link of the user's own put in its place", true, false, {Race::At::open, 1, 1, link}, 0, "other", 2, 0},
            {"made by another program before the create",
             false,
             true,
             {Race::At::make, 1, 1, [this] { replaceRecord("theirs"); }},
             0,
             "theirs",
             2,
             1},
            {"a link of the user's own made before the create",
             false,
             true,
             {Race::At::make, 1, 1, link},
             0,
             "other",
             2,
             1},
        });
}

// A link of another user put in the file's place between the look and the
// open is refused like any link of theirs, and its target is left alone.
// Giving a link away needs root.
TEST_F(TrustedOpen, ALinkOfAnotherUserPutInPlaceIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "a link of another user needs root to make";
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create ? "an open that may create" : "an open of an existing file");
        ::unlink(record.c_str());
        writeFile(record, "record");
        writeFile(dir / "OTHER", "other");
        Race current{Race::At::open, 1, 1, [this] {
                         linkRecordTo(dir / "OTHER");
                         ASSERT_EQ(::lchown(record.c_str(), 65534, 65534), 0);
                     }};
        race = &current;
        FileHandle file = noFile;
        struct stat st{};
        EXPECT_EQ(openTrusted(record, O_RDWR, create, file, st, raced), EACCES);
        race = nullptr;
        EXPECT_EQ(file, noFile);
        EXPECT_EQ(readFile(dir / "OTHER"), "other");
    }
}

// Without a race: the user's own links are followed, a chain of them too,
// and a dangling one of theirs makes its target, relative to the link.
TEST_F(TrustedOpen, TheUsersOwnLinks) {
    ::mkdir((dir / "sub").c_str(), 0755);
    writeFile(dir / "sub/TARGET", "target");
    ASSERT_EQ(::symlink("sub/TARGET", (dir / "RELATIVE").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "RELATIVE").c_str(), (dir / "CHAIN").c_str()), 0);
    ASSERT_EQ(::symlink("sub/NEW", (dir / "DANGLING").c_str()), 0);
    ASSERT_EQ(::symlink("LOOP", (dir / "LOOP").c_str()), 0);
    struct Row {
        const char* name;
        bool create;
        int error;
        const char* opened;
    };
    const Row rows[] = {
        {"RELATIVE", false, 0, "target"}, {"CHAIN", false, 0, "target"}, {"DANGLING", false, ENOENT, ""},
        {"DANGLING", true, 0, ""},        {"LOOP", false, ELOOP, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.create ? ", may create" : ""));
        FileHandle file = noFile;
        struct stat st{};
        EXPECT_EQ(openTrusted(dir / row.name, O_RDWR, row.create, file, st), row.error);
        if (row.error) continue;
        EXPECT_EQ(contents(file), row.opened);
        EXPECT_EQ(closeFile(file), 0);
    }
    EXPECT_TRUE(fileExists(dir / "sub/NEW"));
}

}  // namespace
}  // namespace marvane::host
