// The run's locks on POSIX (lockFile, unlockFile in host_files.h): a
// whole-file record lock of the open file description (F_OFD_SETLK, which
// is Linux's) and a flock lock.
#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace marvane::host {

namespace {

// A file system that offers no lock service (some network and FUSE file
// systems): nothing can conflict there. EINVAL means that only from flock;
// from F_OFD_SETLK it is a kernel or a call that cannot take the lock asked
// for, which must not pass for a lock taken.
bool noLockService(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP; }
bool noFlockHere(int error) { return noLockService(error) || error == EINVAL; }

int recordLock(int file, short type) {
    struct flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;  // from the first byte to the end, however long the file grows
    lock.l_pid = 0;            // an open-file-description lock has no process
    while (::fcntl(file, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

}  // namespace

// flock first: a refused flock leaves the record lock as it was, and a
// refused record lock lets go of the flock it follows; either way the caller
// knows to take its old kind again (host_files.h).
int lockFile(FileHandle file, bool exclusive) {
    bool flocked = true;
    if (::flock(static_cast<int>(file), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return EAGAIN;
        if (!noFlockHere(errno)) return errno;
        flocked = false;
    }
    const int error = recordLock(static_cast<int>(file), exclusive ? F_WRLCK : F_RDLCK);
    if (error == 0 || noLockService(error)) return 0;
    if (flocked) ::flock(static_cast<int>(file), LOCK_UN);
    return error == EACCES || error == EAGAIN ? EAGAIN : error;
}

void unlockFile(FileHandle file) {
    recordLock(static_cast<int>(file), F_UNLCK);
    ::flock(static_cast<int>(file), LOCK_UN);
}

}  // namespace marvane::host
