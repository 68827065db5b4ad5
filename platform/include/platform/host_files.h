// Files on the host, named by host paths.
//
// The only place besides the other host_* headers where the program meets
// the operating system. Nothing here knows the DOS rules. Every operation
// reports the host's refusal in the host's own code, 0 for success: an errno
// value on POSIX, a GetLastError() code on Windows (host_errors.h sorts both
// into kinds, and a report's address shows the code itself). An operation is
// as few host calls as its promise allows (interrupted ones retried): a
// trusted open walks a link chain one link at a time, and pathStatus on
// Windows asks for the attributes, opens the file and reads its identity.
// On Windows every file is a disk file: a name of a DOS device (NUL,
// COM1.DAT, ...) or a path that opens as anything else is missing to
// pathStatus, and openExisting and createFile refuse it
// (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED) with nothing read or written;
// a device name is never opened at all.
// Implemented by host_files-posix.cpp (with host_locks-linux.cpp and
// trusted_open-linux.cpp for what POSIX leaves to the host) and
// host_files-win32.cpp.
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
    bool fifo = false;       // a named pipe: no file, and an open of it could wait
    bool readOnly = false;   // the owner may not write (root included)
    std::uint64_t size = 0;  // in bytes
    std::uint64_t device = 0;
    std::uint64_t id = 0;
};

enum class Access { read, write, readWrite };

// Whether an open follows a symbolic link that is the path's last part.
// `trusted`: only a link owned by the user the process runs as or by root,
// each link of a chain in the last part alike; a link of any other owner
// (the owner of the directory included) is refused with the host's
// access-denied code, so that a link planted in a directory others may
// write cannot make the program write, create or copy out the file it
// points to. The owner is checked on the very link that is then followed,
// and the file opened is the very one found (POSIX: a last part that is no
// link is opened in one open that follows none; past a link, the directory
// is held open, each part opened without following, each link read through
// its own descriptor). Links among the directory parts are always followed. Windows
// has no such rule: only administrators make symbolic links there.
enum class Links { followed, trusted };

// What the run will do with a file while it holds it open: what it lets
// others do beside it follows. POSIX ignores it (lockFile keeps others out
// there). On Windows it is the handle's sharing mode, chosen once at the
// open, since a handle's sharing mode cannot change: `writing` lets others
// read but not write; `reading` lets others read, and a handle opened for
// reading and writing (so that a later channel of the run may write) lets
// others' handles that may write in as well, so that two runs that only
// read hold the file together. That is no opening for another writer: one
// that lets others read but not write, as `writing` does, is refused by
// the write access of the handle already there, and a handle opened for
// reading alone does not let writers in at all. Deleting is shared in
// every case (the start-up check removes an empty roster it holds).
enum class Use { reading, writing };

// The status of the file `path` names, symbolic links followed. A missing
// file is no error: `status.exists` is false. One stat on POSIX; on Windows
// the attributes, then an open for no access (so that no sharing mode
// stands in the way) for the file's identity.
[[nodiscard]] int pathStatus(const std::string& path, FileStatus& status);

// The status of an open file.
[[nodiscard]] int handleStatus(FileHandle file, FileStatus& status);

// Opens an existing file with `access`. The open itself never waits (for
// a FIFO's other end, a line's carrier); the handle it gives does. A FIFO
// opened for writing without a reader is refused (POSIX: ENXIO). Another
// process's handle whose sharing mode excludes ours, or whose access ours
// excludes (Windows), is ERROR_SHARING_VIOLATION. `opened`, when given,
// gets the status of the file opened where the open looked at it anyway
// (POSIX); elsewhere it is left as it was, and handleStatus tells.
[[nodiscard]] int openExisting(const std::string& path, Access access, FileHandle& file, Links links = Links::followed,
                               Use use = Use::writing, FileStatus* opened = nullptr);

// Creates a missing file (permissions as the host's defaults give them) and
// opens it with `access`, without waiting as openExisting. A dangling
// symbolic link creates the file it points to, as a shell's redirection
// would (with `trusted`, a link that passes the rule). `opened` as for
// openExisting.
[[nodiscard]] int createFile(const std::string& path, Access access, FileHandle& file, Links links = Links::followed,
                             Use use = Use::writing, FileStatus* opened = nullptr);

// Whether a handle of the process's own may refuse another open of the
// same file (Windows: its sharing mode). Then a run that holds a file
// already reaches it through the handle it holds and opens it no second
// time. False on POSIX, where a second open is checked by the link rules
// as any open is, and then let go of in favour of the held one.
bool ownHandleRefusesReopen();

// Closes; a close that reports a failed write-out returns its error.
[[nodiscard]] int closeFile(FileHandle file);

// Takes the run's lock on the open file without waiting, shared or
// exclusive. A shared lock needs a handle open for reading, an exclusive one
// a handle open for writing. Taking it again on the same handle changes its
// kind; a refused change may leave the handle holding no lock at all (POSIX
// converts a flock lock by letting go first), so a caller that held one
// takes its old kind again, and checks that too.
//
// POSIX: two locks on the handle's open file description, of both kinds
// another program may use: a whole-file open-file-description record lock
// (F_OFD_SETLK) and a flock lock. Both belong to the description, never to
// the process, so they never conflict with each other, not even where an NFS
// or SMB client makes flock a record lock of the open file; closing another
// descriptor of the file drops neither. A conflicting lock of another
// description is EAGAIN, and then nothing is taken. A file system that offers
// no lock service (ENOLCK, EOPNOTSUPP; EINVAL from flock alone) gives 0:
// there is nothing to conflict with. The locks last until unlockFile, or
// until the last descriptor of the description is closed.
//
// Windows: the sharing mode of the open (Use) is the lock, held from open
// to close; this only probes for another process's range lock over the
// file and refuses with ERROR_LOCK_VIOLATION (a range lock of our own would
// refuse the run's own writes while it is shared, and others' reads while
// it is exclusive).
[[nodiscard]] int lockFile(FileHandle file, bool exclusive);

// Lets go of the locks lockFile took on `file` (POSIX). Nothing on Windows,
// where the sharing mode ends with the handle.
void unlockFile(FileHandle file);

// Reads up to `size` bytes at the file's position; `got` is 0 at its end.
[[nodiscard]] int readNext(FileHandle file, char* data, std::size_t size, std::size_t& got);

// Reads up to `size` bytes from `offset`, stopping early only at the end of
// the file. The handle's own position is neither used nor moved (POSIX
// pread), so channels that share a handle each keep a position of their own.
[[nodiscard]] int readAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got);

// As readAt, in one read: fewer bytes than `size` are no sign of the end,
// only `got` 0 is. For a reader that takes what comes (the line buffer), so
// that a short file is not read twice over to find out that it is short.
[[nodiscard]] int readSomeAt(FileHandle file, std::int64_t offset, char* data, std::size_t size, std::size_t& got);

// Copies the bytes of `from` from `offset` to its end over the same bytes of
// `to`, positions unmoved, within the host (Linux copy_file_range: no byte
// passes through the program). `copied` is how many went across. A host or
// file system that cannot, and any refusal, gives its code with `copied` as
// far as the copy came: the caller goes on with readAt and writeAt from
// there, which tell a refused read from a refused write. Windows: always
// ERROR_NOT_SUPPORTED, nothing copied.
[[nodiscard]] int copyToEnd(FileHandle from, FileHandle to, std::int64_t offset, std::int64_t& copied);

// Writes all of `data` at the file's position, or at `offset` without moving
// that position (a file that cannot seek, a device, takes it at its
// position). A write that stores nothing is the host's disk-full code.
[[nodiscard]] int writeNext(FileHandle file, const char* data, std::size_t size);
[[nodiscard]] int writeAt(FileHandle file, std::int64_t offset, const char* data, std::size_t size);

// Cuts the file to zero length.
[[nodiscard]] int truncateFile(FileHandle file);

// Moves the position to the end (a file that cannot seek stays as it is).
[[nodiscard]] int seekToEnd(FileHandle file);

// Deletes the file `path` names.
[[nodiscard]] int removeFile(const std::string& path);

// Deletes `path` only while it still names the open `file` (the same file,
// not one put in its place since the caller looked at it), so that a file
// the caller holds locked and has checked is the one that goes. `removed` is
// false when the path names another file now, or none.
//
// How far that holds: Windows removes through the handle itself (a handle
// of it opened for DELETE), so only the open file can go. With the POSIX
// disposition (Windows 10 1607 and later, on NTFS) its name goes at once;
// without it (older hosts, FAT, wine) the name stays until the last handle
// of the file closes, and opens of it are refused meanwhile as access
// denied. POSIX has no removal through a descriptor: the name is checked
// against the file in the held directory and then unlinked, so a file that
// another program renames into its place between the two would go instead.
// Runs of the program never do that: they make a file only where none is
// and remove one only while they hold it locked.
[[nodiscard]] int removeOpenFile(const std::string& path, FileHandle file, bool& removed);

// Makes what was written to `file` reach the disk (POSIX fsync, Windows
// FlushFileBuffers). A handle needs write access for it on Windows.
[[nodiscard]] int flushFile(FileHandle file);

// Makes the entry of the file `path` names reach the disk: its directory's
// flush (POSIX, links followed to the file itself), for a file just made. A
// file system that cannot flush a directory gives 0. Nothing on Windows,
// whose file systems keep their entries in their own journal.
[[nodiscard]] int flushDirectoryOf(const std::string& path);

// The largest file offset the host can address.
std::int64_t largestOffset();

}  // namespace marvane::host
