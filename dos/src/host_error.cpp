#include "host_error.h"

// The codes are errno values on every host (host_files.h); the two that only
// some hosts know are left out where they are missing.
#include <cerrno>

namespace marvane {

Failure failureForHostError(int hostError, HostOperation operation) {
    const bool writing = operation == HostOperation::write;
    switch (hostError) {
    case ENOENT:
        if (operation == HostOperation::create) return Failure::pathNotFound;
        if (operation == HostOperation::open || operation == HostOperation::remove)
            return Failure::fileNotFound;
        if (operation == HostOperation::spawn) return Failure::illegalFunctionCall;
        return Failure::deviceIOError;
    case ENOTDIR:
        return Failure::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        if (operation == HostOperation::spawn) return Failure::illegalFunctionCall;
        return Failure::pathFileAccessError;
    case EROFS:
        return Failure::permissionDenied;
    // Another process's lock or a busy file: a sharing violation. Starting
    // a program, EAGAIN is a shortage of processes, and a program file that
    // is being written is no memory shortage but a program that cannot run.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        if (operation == HostOperation::spawn) return Failure::outOfMemory;
        return Failure::permissionDenied;
    case ETXTBSY:
        if (operation == HostOperation::spawn) return Failure::illegalFunctionCall;
        return Failure::permissionDenied;
    case ENOSPC:
        if (writing) return Failure::diskFull;
        if (operation == HostOperation::create) return Failure::tooManyFiles;
        return Failure::deviceIOError;
    case EFBIG:
        return writing ? Failure::diskFull : Failure::deviceIOError;
#ifdef EDQUOT
    case EDQUOT:
        if (writing) return Failure::diskFull;
        if (operation == HostOperation::create) return Failure::tooManyFiles;
        return Failure::deviceIOError;
#endif
    case EMFILE:
    case ENFILE:
        return Failure::tooManyFiles;
    case ENAMETOOLONG:
        return Failure::badFileName;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
        return Failure::diskNotReady;
    case ENOMEM:
        if (operation == HostOperation::spawn) return Failure::outOfMemory;
        return Failure::deviceIOError;
    default:
        if (operation == HostOperation::spawn) return Failure::illegalFunctionCall;
        return Failure::deviceIOError;
    }
}

}  // namespace marvane
