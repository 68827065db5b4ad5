/*
 * Translates errno values to ErrorKind and back. Several codes fold into one kind and a kind gives
 * back a single code, so a round trip from a code keeps the kind but perhaps not the number: EPERM
 * becomes accessDenied, which becomes EACCES.
 */
#include "platform/host_errors.h"

#include <cerrno>

namespace marvane::host {

// Zero has no case of its own and comes out as other, so success must be told apart before the
// call.
ErrorKind errorKind(int code) {
    switch (code) {
    case ENOENT: return ErrorKind::missing;
    case ENOTDIR: return ErrorKind::notDirectory;
    case EACCES:
    case EPERM: return ErrorKind::accessDenied;
    case EISDIR: return ErrorKind::isDirectory;
    case EROFS: return ErrorKind::writeProtected;
    // On Linux the two names are one number, and a repeated case label would not compile.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return ErrorKind::busy;
    case ETXTBSY: return ErrorKind::programBusy;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return ErrorKind::noSpace;
    case EFBIG: return ErrorKind::tooLarge;
    case EMFILE:
    case ENFILE: return ErrorKind::tooManyOpen;
    case ENAMETOOLONG: return ErrorKind::nameTooLong;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return ErrorKind::notReady;
    case ENOMEM: return ErrorKind::noMemory;
    case EBADF: return ErrorKind::badHandle;
    default: return ErrorKind::other;
    }
}

int errorCode(ErrorKind kind) {
    switch (kind) {
    // POSIX says ENOENT for a missing directory part as well.
    case ErrorKind::missing:
    // Read back through errorKind this gives missing, since no errno maps to pathMissing here.
    case ErrorKind::pathMissing: return ENOENT;
    case ErrorKind::notDirectory: return ENOTDIR;
    case ErrorKind::accessDenied: return EACCES;
    case ErrorKind::isDirectory: return EISDIR;
    case ErrorKind::writeProtected: return EROFS;
    case ErrorKind::busy: return EAGAIN;
    case ErrorKind::programBusy: return ETXTBSY;
    case ErrorKind::noSpace: return ENOSPC;
    case ErrorKind::tooLarge: return EFBIG;
    case ErrorKind::tooManyOpen: return EMFILE;
    case ErrorKind::nameTooLong: return ENAMETOOLONG;
    case ErrorKind::notReady: return ENXIO;
    case ErrorKind::noMemory: return ENOMEM;
    case ErrorKind::badHandle: return EBADF;
    case ErrorKind::other: return EIO;
    }
    return EIO;
}

}  // namespace marvane::host
