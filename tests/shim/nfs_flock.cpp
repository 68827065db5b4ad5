// Preloaded into a run (LD_PRELOAD) to stand for an NFS or SMB client, which
// makes flock a whole-file record lock owned by the open file: a lock that
// conflicts with a classic record lock, even one of the same process, just
// as two owners' locks do on the server.
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

extern "C" int flock(int fd, int operation) {
    struct flock lock{};
    switch (operation & ~LOCK_NB) {
    case LOCK_SH: lock.l_type = F_RDLCK; break;
    case LOCK_EX: lock.l_type = F_WRLCK; break;
    case LOCK_UN: lock.l_type = F_UNLCK; break;
    default: errno = EINVAL; return -1;
    }
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, (operation & LOCK_NB) ? F_OFD_SETLK : F_OFD_SETLKW, &lock) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) errno = EWOULDBLOCK;
    return -1;
}
