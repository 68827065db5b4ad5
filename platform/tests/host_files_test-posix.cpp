// The POSIX host's file calls where another program changes the directory
// under them: a file put in the place of the one a trusted open looked at,
// and a removal whose name leads to another file by then. The swap comes
// from this executable's own openat, which stands in for the C library's
// for the host code linked in here: right after the walk's look at the name
// (an O_PATH open of it), another file is renamed into its place.
#include "platform/host_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// The swap to make at the next look at a name `swapName`: `swapFrom` is
// renamed over it. Empty: no swap.
std::string swapName;
std::string swapFrom;

int realOpenat(int at, const char* path, int flags, mode_t mode) {
    return static_cast<int>(::syscall(SYS_openat, at, path, flags, mode));
}

int openatWithSwap(int at, const char* path, int flags, mode_t mode) {
    const int opened = realOpenat(at, path, flags, mode);
    if (opened >= 0 && (flags & O_PATH) != 0 && !swapName.empty() && swapName == path) {
        swapName.clear();
        if (::renameat(AT_FDCWD, swapFrom.c_str(), at, path) != 0) ::abort();
    }
    return opened;
}

}  // namespace

// With 64-bit file offsets the headers name this openat64, as they name the
// call in the host code: one definition stands in for either.
extern "C" int openat(int at, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & (O_CREAT | O_TMPFILE)) != 0) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    return openatWithSwap(at, path, flags, mode);
}

namespace marvane::host {
namespace {

using testing::readFile;
using testing::ScopedTempDir;
using testing::writeFile;

std::string readAll(FileHandle file) {
    std::string bytes(64, '\0');
    std::size_t got = 0;
    EXPECT_EQ(readAt(file, 0, bytes.data(), bytes.size(), got), 0);
    bytes.resize(got);
    return bytes;
}

// A file put in the place of the one looked at, before the open: the open
// looks again and opens the file now there, for a trusted open that only
// opens as for one that may create.
TEST(PosixFiles, ATrustedOpenOfAFileReplacedAfterItsLook) {
    struct Row {
        const char* name;
        bool create;
    } rows[] = {
        {"an open of an existing file", false},
        {"an open that creates a missing file", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedTempDir dir;
        const std::string path = dir / "EXITINFO.BBS";
        writeFile(path, "OLD");
        writeFile(dir / "NEW", "NEW");
        swapName = "EXITINFO.BBS";
        swapFrom = dir / "NEW";
        FileHandle file = noFile;
        const int error = row.create ? createFile(path, Access::readWrite, file, Links::trusted)
                                     : openExisting(path, Access::readWrite, file, Links::trusted);
        swapName.clear();
        ASSERT_EQ(error, 0) << std::strerror(error);
        EXPECT_EQ(readAll(file), "NEW");
        EXPECT_EQ(readFile(path), "NEW");
        EXPECT_EQ(closeFile(file), 0);
    }
}

// The removal of an open file goes only while its name still leads to it.
TEST(PosixFiles, RemoveOpenFileOnlyWhileTheNameLeadsToIt) {
    struct Row {
        const char* name;
        bool replaced;  // another file renamed into its place first
        bool removed;
    } rows[] = {
        {"the name leads to the open file", false, true},
        {"another file is in its place", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedTempDir dir;
        const std::string path = dir / "MARVANE.DAT";
        writeFile(path, "");
        FileHandle file = noFile;
        ASSERT_EQ(openExisting(path, Access::readWrite, file), 0);
        if (row.replaced) {
            writeFile(dir / "OTHER", "Alice\r\n1\r\n");
            ASSERT_EQ(::rename((dir / "OTHER").c_str(), path.c_str()), 0);
        }
        bool removed = !row.removed;
        EXPECT_EQ(removeOpenFile(path, file, removed), 0);
        EXPECT_EQ(removed, row.removed);
        EXPECT_EQ(::access(path.c_str(), F_OK) == 0, row.replaced);
        if (row.replaced) {
            EXPECT_EQ(readFile(path), "Alice\r\n1\r\n");
        }
        EXPECT_EQ(closeFile(file), 0);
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

}  // namespace
}  // namespace marvane::host
