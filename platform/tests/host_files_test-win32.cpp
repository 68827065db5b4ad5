// The Windows host's files and names, on the real host calls (under wine in
// the test run). Its process is in host_process_test-win32.cpp.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "device_names-win32.h"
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
    EXPECT_EQ(closeFile(reader), 0);
    SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(testing::readFile(path), "record");
}

// Another program's handle against ours, both ways: its sharing mode
// against our access, our sharing mode against its access. Ours is the
// counterpart of the POSIX locks: writing lets others read, not write;
// reading lets others read.
TEST(WindowsFiles, SharingModesOfAnotherHandle) {
    ScopedTempDir dir;
    const std::string path = dir / "01.DAT";
    writeFile(path, "template");
    constexpr DWORD both = GENERIC_READ | GENERIC_WRITE;
    struct Row {
        const char* name;
        DWORD access;  // the other program's
        DWORD share;
        Access ours;
        Use use;
        int expected;
    };
    const Row rows[] = {
        {"no sharing keeps a reader out", both, 0, Access::read, Use::reading, ERROR_SHARING_VIOLATION},
        {"no sharing keeps a writer out", both, 0, Access::readWrite, Use::writing, ERROR_SHARING_VIOLATION},
        {"a writer that shares reading keeps our reader out", both, FILE_SHARE_READ, Access::read, Use::reading,
         ERROR_SHARING_VIOLATION},
        {"a writer that shares reading keeps our writer out", both, FILE_SHARE_READ, Access::readWrite, Use::writing,
         ERROR_SHARING_VIOLATION},
        {"a node that holds the record for writing, sharing all, refuses our writer", both,
         FILE_SHARE_READ | FILE_SHARE_WRITE, Access::readWrite, Use::writing, ERROR_SHARING_VIOLATION},
        {"the same node lets a reader that may write in", both, FILE_SHARE_READ | FILE_SHARE_WRITE, Access::readWrite,
         Use::reading, 0},
        {"a reader sharing all may read beside our writer", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
         Access::readWrite, Use::writing, 0},
        {"a reader that shares no writing keeps our writer out", GENERIC_READ, FILE_SHARE_READ, Access::readWrite,
         Use::writing, ERROR_SHARING_VIOLATION},
        {"a reader that shares no writing lets a plain reader in", GENERIC_READ, FILE_SHARE_READ, Access::read,
         Use::reading, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const HANDLE holder =
            CreateFileW(wide(path).c_str(), row.access, row.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        FileHandle file = noFile;
        const int error = openExisting(path, row.ours, file, Links::followed, row.use);
        EXPECT_EQ(error, row.expected);
        if (error == 0) {
            EXPECT_EQ(closeFile(file), 0);
        } else EXPECT_EQ(errorKind(error), ErrorKind::busy);
        CloseHandle(holder);
    }
}

// Two runs' handles of one file, as the channels open them: reading and
// reading go together, anything with writing does not, whichever comes
// first and whatever the access that the file allowed each.
TEST(WindowsFiles, TwoRunsHandlesMatchTheLocks) {
    ScopedTempDir dir;
    const std::string path = dir / "MARVANE.DAT";
    writeFile(path, "SYSOP\r\n");
    struct Side {
        Access access;
        Use use;
    };
    struct Row {
        const char* name;
        Side first;
        Side second;
        int expected;
    };
    const Side reader{Access::readWrite, Use::reading};
    const Side plainReader{Access::read, Use::reading};
    const Side writer{Access::readWrite, Use::writing};
    const Side writeOnly{Access::write, Use::writing};
    const Side readerBehindWriter{Access::read, Use::writing};  // a binary channel fallen back to reading
    const Row rows[] = {
        {"two readers", reader, reader, 0},
        {"two readers of a read-only file", plainReader, plainReader, 0},
        {"a writer beside a reader", reader, writer, ERROR_SHARING_VIOLATION},
        {"a write-only writer beside a reader", reader, writeOnly, ERROR_SHARING_VIOLATION},
        {"a writer beside a reader that may only read", plainReader, writeOnly, ERROR_SHARING_VIOLATION},
        {"a reader beside a writer", writer, reader, ERROR_SHARING_VIOLATION},
        {"a reader that may only read beside a writer", writer, plainReader, ERROR_SHARING_VIOLATION},
        {"a fallen-back binary reader beside a writer", writer, readerBehindWriter, ERROR_SHARING_VIOLATION},
        {"two writers", writer, writer, ERROR_SHARING_VIOLATION},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FileHandle first = noFile;
        ASSERT_EQ(openExisting(path, row.first.access, first, Links::followed, row.first.use), 0);
        FileHandle second = noFile;
        const int error = openExisting(path, row.second.access, second, Links::followed, row.second.use);
        EXPECT_EQ(error, row.expected);
        if (error == 0) {
            EXPECT_EQ(closeFile(second), 0);
        }
        EXPECT_EQ(closeFile(first), 0);
    }
    // Every use shares deleting: the start-up check removes the empty
    // roster that it holds.
    FileHandle held = noFile;
    ASSERT_EQ(openExisting(path, Access::readWrite, held, Links::followed, Use::writing), 0);
    bool removed = false;
    EXPECT_EQ(removeOpenFile(path, held, removed), 0);
    EXPECT_TRUE(removed);
    EXPECT_EQ(closeFile(held), 0);
}

// The start-up check's removal goes through the handle it holds: the open
// file goes (its name at once with the POSIX disposition, else at the last
// close), and a name that leads to another file by then removes nothing.
TEST(WindowsFiles, RemovalThroughTheHeldHandle) {
    struct Row {
        const char* name;
        bool replaced;  // moved aside first, another file made in its place
    } rows[] = {
        {"the name leads to the held file", false},
        {"another file is in its place", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedTempDir dir;
        const std::string path = dir / "MARVANE.DAT";
        writeFile(path, "");
        FileHandle held = noFile;
        ASSERT_EQ(openExisting(path, Access::readWrite, held, Links::followed, Use::writing), 0);
        if (row.replaced) {
            ASSERT_TRUE(MoveFileExW(wide(path).c_str(), wide(dir / "ASIDE").c_str(), 0));
            writeFile(path, "Alice\r\n1\r\n");
        }
        bool removed = row.replaced;
        EXPECT_EQ(removeOpenFile(path, held, removed), 0);
        EXPECT_EQ(removed, !row.replaced);
        EXPECT_EQ(closeFile(held), 0);
        FileStatus status;
        ASSERT_EQ(pathStatus(path, status), 0);
        EXPECT_EQ(status.exists, row.replaced);
        if (row.replaced) {
            EXPECT_EQ(testing::readFile(path), "Alice\r\n1\r\n");
            ASSERT_EQ(pathStatus(dir / "ASIDE", status), 0);
            EXPECT_TRUE(status.exists) << "the held file went although the name led elsewhere";
        }
    }
}

// The save's flush: a handle that may write is flushed; one opened for
// reading alone is refused, as FlushFileBuffers refuses it.
TEST(WindowsFiles, FlushOfTheSavedRoster) {
    ScopedTempDir dir;
    const std::string path = dir / "MARVANE.DAT";
    FileHandle file = noFile;
    ASSERT_EQ(createFile(path, Access::readWrite, file), 0);
    ASSERT_EQ(writeNext(file, "Alice\r\n1\r\n", 10), 0);
    EXPECT_EQ(flushFile(file), 0);
    EXPECT_EQ(flushDirectoryOf(path), 0);
    EXPECT_EQ(closeFile(file), 0);
    FileHandle reader = noFile;
    ASSERT_EQ(openExisting(path, Access::read, reader, Links::followed, Use::reading), 0);
    EXPECT_EQ(flushFile(reader), ERROR_ACCESS_DENIED);
    EXPECT_EQ(closeFile(reader), 0);
    EXPECT_EQ(testing::readFile(path), "Alice\r\n1\r\n");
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

TEST(WindowsNames, NetworkRoots) {
    struct Row {
        const char* name;
        std::string input;
        std::size_t length;
        std::string root;
        bool refused;
    };
    const Row rows[] = {
        {"a drive", "C:\\BBS", 0, "", false},
        {"one separator", "\\BBS", 0, "", false},
        {"server and share", "\\\\server\\share\\bbs", 15, "\\\\server\\share", false},
        {"share alone", "\\\\server\\share", 14, "\\\\server\\share", false},
        {"forward separators", "//server/share/bbs", 15, "\\\\server\\share", false},
        {"long-path drive", "\\\\?\\C:\\BBS", 7, "\\\\?\\C:\\", false},
        {"long-path network", "\\\\?\\unc\\s\\sh\\x", 13, "\\\\?\\unc\\s\\sh", false},
        {"device namespace", "\\\\.\\COM1", 0, "", true},
        {"no share", "\\\\server", 0, "", true},
        {"empty share", "\\\\server\\\\x", 0, "", true},
        {"long-path drive without a colon", "\\\\?\\C\\x", 0, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const NetworkRoot root = networkRoot(row.input);
        EXPECT_EQ(root.length, row.length);
        EXPECT_EQ(root.root, row.root);
        EXPECT_EQ(root.refused, row.refused);
    }
}

TEST(WindowsNames, DosDeviceNames) {
    struct Row {
        std::string path;
        bool device;
    };
    // clang-format off: the table's rows as they are laid out
    const Row rows[] = {
        {"NUL", true},       {"nul.dat", true},         {"C:\\BBS\\Con.txt", true},
        {"AUX", true},       {"prn.x.y", true},         {"COM1.DAT", true},
        {"lpt9", true},      {"CONIN$.DAT", true},      {"conout$", true},
        {"NUL .DAT", true},  {"COM\xC2\xB9.DAT", true},  // COM with a superscript one (UTF-8)
        {"C:NUL", true},     {"dir/aux.bbs", true},     {"NULL.DAT", false},
        {"COM0.DAT", false}, {"COM10", false},          {"LPT", false},
        {"CONSOLE", false},  {"01.DAT", false},         {"NUL\\EXITINFO.BBS", false},
        {"XNUL", false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(win32::namesDosDevice(row.path), row.device);
    }
}

// A device name is missing and never opened; anything that opens as no disk
// file is refused.
TEST(WindowsFiles, DevicesAreNoFiles) {
    ScopedTempDir dir;
    for (const std::string name : {"NUL", "nul.dat", "CONOUT$", "COM1.DAT", "AUX"}) {
        SCOPED_TRACE(name);
        FileStatus status;
        status.exists = true;
        EXPECT_EQ(pathStatus(dir / name, status), 0);
        EXPECT_FALSE(status.exists);
        FileHandle file = noFile;
        EXPECT_EQ(openExisting(dir / name, Access::readWrite, file), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(createFile(dir / name, Access::write, file), ERROR_ACCESS_DENIED);
        EXPECT_EQ(file, noFile);
        EXPECT_FALSE(findEntry(dir.path(), {name}).found);
    }
    // A named pipe opens, but as no disk file: refused, and its other end
    // sees no client stay.
    const std::string pipe = "\\\\.\\pipe\\marvane-test-" + std::to_string(GetCurrentProcessId());
    const HANDLE server =
        CreateNamedPipeW(wide(pipe).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    FileHandle file = noFile;
    EXPECT_EQ(openExisting(pipe, Access::readWrite, file), ERROR_ACCESS_DENIED);
    EXPECT_EQ(file, noFile);
    CloseHandle(server);
}

// Only the last part of a path is a device: a directory named like one is
// found, and is the way to the files in it.
TEST(WindowsNames, ADirectoryNamedLikeADeviceIsADirectory) {
    ScopedTempDir dir;
    for (const std::string name : {"con", "NUL.TXT", "Com1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(findEntry(dir.path(), {name}).found);
        ASSERT_TRUE(CreateDirectoryW(wide(joinPath(dir.path(), name) + "\\").c_str(), nullptr));
        EXPECT_TRUE(findEntry(dir.path(), {name}).found);
        EXPECT_FALSE(isNonDirectory(joinPath(dir.path(), name)));
        writeFile(dir / (name + "/X.DAT"), "x");
        EXPECT_TRUE(findEntry(joinPath(dir.path(), name), {"x.dat"}).found);
        // Removed here: the temporary directory's own removal would take
        // the name for the device.
        EXPECT_TRUE(DeleteFileW(wide(joinPath(joinPath(dir.path(), name), "X.DAT")).c_str()));
        EXPECT_TRUE(RemoveDirectoryW(wide(joinPath(dir.path(), name) + "\\").c_str()));
    }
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
