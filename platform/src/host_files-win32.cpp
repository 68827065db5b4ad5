#include "platform/host_files.h"

#include <limits>

#include "device_names-win32.h"
#include "text-win32.h"

namespace marvane::host {

using win32::handleOf;
using win32::lastError;
using win32::wide;

namespace {

DWORD desiredAccess(Access access) {
    switch (access) {
    case Access::read: return GENERIC_READ;
    case Access::write: return GENERIC_WRITE;
    case Access::readWrite: return GENERIC_READ | GENERIC_WRITE;
    }
    return GENERIC_READ;
}

// The counterpart of the POSIX locks, held from the open to the close:
// while the run writes, others may read but not write; while it reads,
// others may read. Windows checks both ways at every open (the newcomer's
// access against each holder's sharing, each holder's access against the
// newcomer's), so a reading handle that may write (the run's one handle of
// the file, ready for a later channel that writes) shares writing too:
// else it would refuse another run's reading handle of that kind. A writer
// still cannot come in beside it, since a writer shares no writing and this
// handle may write. Deleting is shared so that the start-up check can
// remove an empty roster while it holds it open.
DWORD shareMode(Access access, Use use) {
    DWORD share = FILE_SHARE_READ | FILE_SHARE_DELETE;
    if (use == Use::reading && access != Access::read) share |= FILE_SHARE_WRITE;
    return share;
}

// Under wine as root a read-only file still opens for writing, and
// CREATE_ALWAYS even empties it: the attribute is asked first, as Windows
// itself would refuse.
bool readOnlyFile(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
           !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool isDisk(HANDLE handle) { return GetFileType(handle) == FILE_TYPE_DISK; }

// Every file the program opens is a disk file (the roster, a template, the
// exit-information record): a device name is no such file and is never
// opened, and whatever else opens as no disk file (a pipe, a character
// device by another name) is closed again before a byte moves.
int openHandle(const std::string& path, Access access, Use use, DWORD disposition, FileHandle& file) {
    file = noFile;
    if (win32::namesDosDevice(path)) return disposition == OPEN_EXISTING ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    const std::wstring name = wide(path);
    if (access != Access::read && readOnlyFile(name)) return ERROR_ACCESS_DENIED;
    const HANDLE handle = CreateFileW(name.c_str(), desiredAccess(access), shareMode(access, use), nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return lastError();
    if (!isDisk(handle)) {
        CloseHandle(handle);
        return ERROR_ACCESS_DENIED;
    }
    file = win32::fileOf(handle);
    return 0;
}

void describe(const BY_HANDLE_FILE_INFORMATION& info, FileStatus& status) {
    status.exists = true;
    status.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    status.regular = !status.directory && !(info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    status.readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    status.device = info.dwVolumeSerialNumber;
    status.id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    status.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

}  // namespace

// A device name, or a path that opens as no disk file, is no file here:
// missing, so that a template of that name is one nobody prepared.
int pathStatus(const std::string& path, FileStatus& status) {
    status = {};
    if (win32::namesDosDevice(path)) return 0;
    const std::wstring name = wide(path);
    // Wine has no attributes for a character device that a name leads to
    // (ERROR_INVALID_PARAMETER): the open below still tells what it is.
    int attributesError = 0;
    if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
        attributesError = lastError();
        if (attributesError == ERROR_FILE_NOT_FOUND) return 0;
    }
    // Opened for no access at all, so that neither sharing modes nor
    // permissions stand in the way: only the identity is wanted.
    const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return attributesError ? attributesError : lastError();
    const int error = isDisk(handle) ? handleStatus(win32::fileOf(handle), status) : 0;
    CloseHandle(handle);
    return error;
}

int handleStatus(FileHandle file, FileStatus& status) {
    status = {};
    const HANDLE handle = handleOf(file);
    if (!isDisk(handle)) {
        // A device or a pipe: no file index; the handle itself names it.
        if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return lastError();
        status.exists = true;
        status.device = ~std::uint64_t{0};
        status.id = static_cast<std::uint64_t>(file);
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return lastError();
    describe(info, status);
    return 0;
}

// Symbolic links on Windows are made by administrators alone: nothing to
// check for a link planted by another user.
int openExisting(const std::string& path, Access access, FileHandle& file, Links, Use use, FileStatus*) {
    return openHandle(path, access, use, OPEN_EXISTING, file);
}

int createFile(const std::string& path, Access access, FileHandle& file, Links, Use use, FileStatus*) {
    // Made meanwhile: opened as it is, as on POSIX. Taken away again before
    // that open (another run's start-up check removing an empty roster):
    // made again, so that an open that creates never reports the file
    // missing. The bound only keeps two hostile processes from spinning it.
    for (int tries = 1;; ++tries) {
        const int error = openHandle(path, access, use, CREATE_NEW, file);
        if (error != ERROR_FILE_EXISTS) return error;
        const int opened = openHandle(path, access, use, OPEN_EXISTING, file);
        if (opened != ERROR_FILE_NOT_FOUND || tries == 40) return opened;
    }
}

// The sharing mode of the run's first handle of a file would refuse its
// second one, for the very reason it refuses another run's.
bool ownHandleRefusesReopen() { return true; }

int closeFile(FileHandle file) { return CloseHandle(handleOf(file)) ? 0 : lastError(); }

// The sharing mode holds for the life of the handle already, so nothing
// more is kept here: another process's range lock over the file is probed
// for and refused (ERROR_LOCK_VIOLATION). A lock of our own would not do:
// a shared range lock refuses writes through the locking handle itself,
// and an exclusive one refuses the reads that a write channel lets others
// make.
int lockFile(FileHandle file, bool exclusive) {
    const HANDLE handle = handleOf(file);
    if (!isDisk(handle)) return 0;
    OVERLAPPED where{};
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(handle, flags, 0, MAXDWORD, MAXDWORD, &where)) {
        UnlockFileEx(handle, 0, MAXDWORD, MAXDWORD, &where);
        return 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_IO_PENDING) return ERROR_LOCK_VIOLATION;
    // A file system without range locks has nothing to conflict with.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
    return static_cast<int>(error);
}

void unlockFile(FileHandle) {}

int readNext(FileHandle file, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    DWORD done = 0;
    const DWORD ask = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!ReadFile(handleOf(file), data, ask, &done, nullptr)) {
        const DWORD error = GetLastError();
        // The writer of a pipe went away: the end of the input.
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
        return static_cast<int>(error);
    }
    got = done;
    return 0;
}

int readAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    while (got < size) {
        OVERLAPPED where{};
        const std::uint64_t at = static_cast<std::uint64_t>(offset) + got;
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = size - got;
        const DWORD ask = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD done = 0;
        if (!ReadFile(handleOf(file), data + got, ask, &done, &where)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
            return static_cast<int>(error);
        }
        if (done == 0) break;
        got += done;
    }
    return 0;
}

int readSomeAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got) {
    got = 0;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
    where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!ReadFile(handleOf(file), data, ask, &done, &where)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
        return static_cast<int>(error);
    }
    got = done;
    return 0;
}

// No range copy between two handles: the caller copies.
int copyToEnd(FileHandle, FileHandle, std::int64_t, std::int64_t& copied) {
    copied = 0;
    return ERROR_NOT_SUPPORTED;
}

namespace {

int writeAll(HANDLE handle, const char* data, std::size_t size, std::int64_t offset, bool positioned) {
    // A device or a pipe takes the bytes where it is.
    if (positioned && !isDisk(handle)) positioned = false;
    while (size > 0) {
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
        where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
        const DWORD ask = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD done = 0;
        if (!WriteFile(handle, data, ask, &done, positioned ? &where : nullptr)) return lastError();
        if (done == 0) return ERROR_DISK_FULL;
        data += done;
        size -= done;
        offset += done;
    }
    return 0;
}

}  // namespace

int writeNext(FileHandle file, const char* data, std::size_t size) {
    return writeAll(handleOf(file), data, size, 0, false);
}

int writeAt(FileHandle file, std::int64_t offset, const char* data, std::size_t size) {
    return writeAll(handleOf(file), data, size, offset, true);
}

// The position stays where it was, as ftruncate leaves it.
int truncateFile(FileHandle file) {
    const HANDLE handle = handleOf(file);
    LARGE_INTEGER zero{}, position{};
    if (!SetFilePointerEx(handle, zero, &position, FILE_CURRENT)) return lastError();
    if (!SetFilePointerEx(handle, zero, nullptr, FILE_BEGIN)) return lastError();
    const bool cut = SetEndOfFile(handle);
    const int error = cut ? 0 : lastError();
    SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
    return error;
}

int seekToEnd(FileHandle file) {
    const HANDLE handle = handleOf(file);
    if (!isDisk(handle)) return 0;
    LARGE_INTEGER zero{};
    return SetFilePointerEx(handle, zero, nullptr, FILE_END) ? 0 : lastError();
}

namespace {

// The disposition with POSIX semantics (Windows 10 1607 and later), named
// here since the headers show it only to programs built for those hosts.
constexpr auto fileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionEx {
    DWORD flags;
};
constexpr DWORD dispositionDelete = 0x1;
constexpr DWORD dispositionPosixSemantics = 0x2;

// Marks the file that `file` holds for deletion through a handle of that
// very file: the name goes at once where the host has the POSIX
// disposition, else when the last handle of the file closes.
int deleteThroughHandle(HANDLE file) {
    const HANDLE deleting = ReOpenFile(file, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (deleting == INVALID_HANDLE_VALUE) return lastError();
    DispositionEx posix{dispositionDelete | dispositionPosixSemantics};
    int error = 0;
    if (!SetFileInformationByHandle(deleting, fileDispositionInfoEx, &posix, sizeof posix)) {
        error = lastError();
        // An older host or a file system without it (FAT, wine): the classic
        // disposition.
        if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) {
            FILE_DISPOSITION_INFO classic{TRUE};
            error =
                SetFileInformationByHandle(deleting, FileDispositionInfo, &classic, sizeof classic) ? 0 : lastError();
        }
    }
    CloseHandle(deleting);
    return error;
}

}  // namespace

int removeOpenFile(const std::string& path, FileHandle file, bool& removed) {
    removed = false;
    FileStatus open;
    FileStatus named;
    if (const int error = handleStatus(file, open)) return error;
    if (const int error = pathStatus(path, named)) return error;
    if (!named.exists || named.device != open.device || named.id != open.id) return 0;
    if (const int error = deleteThroughHandle(handleOf(file))) return error;
    removed = true;
    return 0;
}

int flushFile(FileHandle file) { return FlushFileBuffers(handleOf(file)) ? 0 : lastError(); }

int flushDirectoryOf(const std::string&) { return 0; }

int removeFile(const std::string& path) { return DeleteFileW(wide(path).c_str()) ? 0 : lastError(); }

std::int64_t largestOffset() { return std::numeric_limits<std::int64_t>::max(); }

}  // namespace marvane::host
