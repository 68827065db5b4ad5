// The Windows host's files and names, on the real host calls (under wine in
// the test run). Its process is in host_process_test-win32.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/host_errors.h"
#include "platform/host_files.h"
#include "platform/host_names.h"
#include "tests/support/temp_dir.h"

namespace marvane::host {
namespace {

using testing::ScopedTempDir;
using testing::writeFile;

std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// As root under wine a read-only file still opens for writing and
// CREATE_ALWAYS would empty it: the host must refuse by the attribute, as
// Windows does, and leave the bytes alone.
TEST(WindowsFiles, ReadOnlyAttributeRefusesEveryWriteOpen) {
    ScopedTempDir dir;
    const std::string path = dir / "EXITINFO.BBS";
    writeFile(path, "record");
    ASSERT_TRUE(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    FileStatus status;
    ASSERT_EQ(pathStatus(path, status), 0);
    EXPECT_TRUE(status.readOnly);
    for (const Access access : {Access::write, Access::readWrite}) {
        FileHandle file = noFile;
        EXPECT_EQ(openExisting(path, access, file), ERROR_ACCESS_DENIED);
        EXPECT_EQ(file, noFile);
    }
    FileHandle reader = noFile;
    ASSERT_EQ(openExisting(path, Access::read, reader), 0);
    closeFile(reader);
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(testing::readFile(path), "record");
}

// A program holding the file open without sharing keeps every other open
// out; one that shares reading and writing lets ours in.
TEST(WindowsFiles, SharingModesOfAnotherHandle) {
    ScopedTempDir dir;
    const std::string path = dir / "01.DAT";
    writeFile(path, "template");
    struct Row {
        DWORD share;
        Access ours;
        int expected;
    };
    const Row rows[] = {
        {0, Access::read, ERROR_SHARING_VIOLATION},
        {0, Access::readWrite, ERROR_SHARING_VIOLATION},
        {FILE_SHARE_READ, Access::read, 0},
        {FILE_SHARE_READ, Access::readWrite, ERROR_SHARING_VIOLATION},
        {FILE_SHARE_READ | FILE_SHARE_WRITE, Access::readWrite, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("share " + std::to_string(row.share) + ", access " +
                     std::to_string(static_cast<int>(row.ours)));
        const HANDLE holder = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, row.share,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        FileHandle file = noFile;
        const int error = openExisting(path, row.ours, file);
        EXPECT_EQ(error, row.expected);
        if (error == 0) closeFile(file);
        else EXPECT_EQ(errorKind(error), ErrorKind::busy);
        CloseHandle(holder);
    }
}

TEST(WindowsFiles, CodesOfMissingFilesAndDirectories) {
    ScopedTempDir dir;
    FileStatus status;
    EXPECT_EQ(pathStatus(dir / "NOFILE.DAT", status), 0);
    EXPECT_FALSE(status.exists);
    FileHandle file = noFile;
    EXPECT_EQ(openExisting(dir / "NOFILE.DAT", Access::read, file), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(createFile(dir / "NODIR\\X.DAT", Access::write, file), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(errorKind(ERROR_PATH_NOT_FOUND), ErrorKind::pathMissing);
}

// Positioned reads and writes, the cut, and the file's identity.
TEST(WindowsFiles, PositionedTransfersAndTheCut) {
    ScopedTempDir dir;
    const std::string path = dir / "DATA.BIN";
    FileHandle file = noFile;
    ASSERT_EQ(createFile(path, Access::readWrite, file), 0);
    ASSERT_EQ(writeAt(file, 4, "tail", 4), 0);
    ASSERT_EQ(writeAt(file, 0, "head", 4), 0);
    char data[16] = {};
    std::size_t got = 0;
    ASSERT_EQ(readAt(file, 2, data, sizeof data, got), 0);
    EXPECT_EQ(std::string(data, got), "adtail");
    FileStatus byHandle, byPath;
    ASSERT_EQ(handleStatus(file, byHandle), 0);
    ASSERT_EQ(pathStatus(dir / "data.bin", byPath), 0);  // the host ignores letter case
    EXPECT_TRUE(byHandle.regular);
    EXPECT_EQ(byHandle.id, byPath.id);
    EXPECT_EQ(byHandle.device, byPath.device);
    ASSERT_EQ(truncateFile(file), 0);
    ASSERT_EQ(readAt(file, 0, data, sizeof data, got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(closeFile(file), 0);
    EXPECT_EQ(removeFile(path), 0);
}

TEST(WindowsNames, DrivesRootsAndJoins) {
    EXPECT_EQ(rootDirectory('C'), "C:\\");
    EXPECT_EQ(rootDirectory(0), "\\");
    EXPECT_EQ(currentDirectory('D'), "D:");
    EXPECT_EQ(currentDirectory(0), ".");
    EXPECT_EQ(joinPath("C:\\", "BBS"), "C:\\BBS");
    EXPECT_EQ(joinPath("C:", "BBS"), "C:BBS");  // relative to drive C's current directory
    EXPECT_EQ(joinPath("C:\\BBS", "EXITINFO.BBS"), "C:\\BBS\\EXITINFO.BBS");
}

TEST(WindowsNames, TheHostsOwnLookupIgnoresLetterCase) {
    ScopedTempDir dir;
    writeFile(dir / "MixedCase.Dat", "x");
    const EntryLookup found = findEntry(dir.path(), {"MIXEDCASE.DAT"});
    EXPECT_TRUE(found.found);
    EXPECT_FALSE(findEntry(dir.path(), {"OTHER.DAT"}).found);
    EXPECT_FALSE(findEntry(dir / "NODIR", {"X.DAT"}).found);
    EXPECT_TRUE(isNonDirectory(dir / "mixedcase.dat"));
    EXPECT_FALSE(isNonDirectory(dir.path()));
    const std::vector<std::string> files = regularFiles(dir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], "MixedCase.Dat");
}

}  // namespace
}  // namespace marvane::host
