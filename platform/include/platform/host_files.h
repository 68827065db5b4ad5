// Files on the host, named by host paths.
//
// The only place besides the other host_* headers where the program meets
// the operating system. Nothing here knows the DOS rules: every operation
// does one host call (retrying interrupted ones) and reports the host's
// refusal as an errno value, 0 for success, for the DOS machine to map onto
// its messages. A host whose own codes differ translates them to the errno
// values of <cerrno> (ENOENT, EACCES, ENOSPC, ...), which the reports show.
// Windows reports its GetLastError() codes, and on it every file is a disk
// file: a name of a DOS device (NUL, COM1.DAT, ...) or a path that opens as
// anything else is missing to pathStatus, and openExisting and createFile
// refuse it (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED) with nothing read or
// written; a device name is never opened at all.
// Implemented by host_files-posix.cpp and host_files-win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace marvane::host {

// An open file: a descriptor on POSIX, a handle elsewhere.
using FileHandle = std::intptr_t;
inline constexpr FileHandle noFile = -1;

// What the host says about an existing file. `device` and `id` together
// name the file itself, whichever path led to it.
struct FileStatus {
    bool exists = false;
    bool directory = false;
    bool regular = false;
    bool fifo = false;      // a named pipe: no file, and an open of it could wait
    bool readOnly = false;  // the owner may not write (root included)
    std::uint64_t device = 0;
    std::uint64_t id = 0;
};

enum class Access { read, write, readWrite };

// Whether an open follows a symbolic link that is the path's last part.
// `trusted`: only a link owned by the user the process runs as, or by the
// owner of the directory that holds it (the rule of Linux's
// protected_symlinks, in every directory); another is refused with EACCES,
// so that a link planted in a directory others may write cannot make the
// program write or create the file it points to. Links among the directory
// parts are always followed.
enum class Links { followed, trusted };

// The status of the file `path` names, symbolic links followed. A missing
// file is no error: `status.exists` is false.
int pathStatus(const std::string& path, FileStatus& status);

// The status of an open file.
int handleStatus(FileHandle file, FileStatus& status);

// Opens an existing file with `access`. The open itself never waits (for
// a FIFO's other end, a line's carrier); the handle it gives does. A FIFO
// opened for writing without a reader is ENXIO.
int openExisting(const std::string& path, Access access, FileHandle& file,
                 Links links = Links::followed);

// Creates a missing file (permissions as the host's defaults give them) and
// opens it with `access`, without waiting as openExisting. A dangling
// symbolic link creates the file it points to, as a shell's redirection
// would.
int createFile(const std::string& path, Access access, FileHandle& file,
               Links links = Links::followed);

// Closes; a close that reports a failed write-out returns its error.
int closeFile(FileHandle file);

// Takes this process's lock on the open file without waiting, shared or
// exclusive, of both kinds another program may use on POSIX: a whole-file
// record lock (fcntl) and a flock lock. EAGAIN when another process holds a
// conflicting lock: then nothing is taken. A file system without locks gives
// 0: there is nothing to conflict with. A shared lock needs a handle open
// for reading, an exclusive one a handle open for writing. The lock lasts
// until unlockFile, or until the handle is closed; mind that on POSIX closing
// any handle of the file drops this process's record locks on it, and that
// flock locks on two handles of one process conflict with each other. Taking
// it again on the same handle changes its kind.
int lockFile(FileHandle file, bool exclusive);

// Lets go of the locks lockFile took on `file`.
void unlockFile(FileHandle file);

// Reads up to `size` bytes at the file's position; `got` is 0 at its end.
int readNext(FileHandle file, char* data, std::size_t size, std::size_t& got);

// Reads up to `size` bytes from `offset`, stopping early only at the end of
// the file.
int readAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got);

// Writes all of `data` at the file's position, or at `offset` (a file that
// cannot seek, a device, takes it at its position). A write that stores
// nothing is ENOSPC.
int writeNext(FileHandle file, const char* data, std::size_t size);
int writeAt(FileHandle file, std::int64_t offset, const char* data, std::size_t size);

// Cuts the file to zero length.
int truncateFile(FileHandle file);

// Moves the position to the end (a file that cannot seek stays as it is).
int seekToEnd(FileHandle file);

// Deletes the file `path` names.
int removeFile(const std::string& path);

// Deletes `path` only while it still names the open `file` (the same file,
// not one put in its place since the caller looked at it), so that a file
// the caller holds locked and has checked is the one that goes. `removed` is
// false when the path names another file now, or none.
int removeOpenFile(const std::string& path, FileHandle file, bool& removed);

// The largest file offset the host can address.
std::int64_t largestOffset();

}  // namespace marvane::host
