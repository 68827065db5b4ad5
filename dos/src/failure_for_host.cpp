#include "failure_for_host.h"

#include "platform/host_errors.h"

namespace marvane {

// The host sorts its own codes into kinds (host_errors.h); what a kind means
// for the operation at hand is decided here, the same on every host.
Failure failureForHostError(int hostError, HostOperation operation) {
    using host::ErrorKind;
    const bool writing = operation == HostOperation::write;
    const bool spawning = operation == HostOperation::spawn;
    switch (host::errorKind(hostError)) {
    case ErrorKind::missing:
        if (operation == HostOperation::create) return Failure::pathNotFound;
        if (operation == HostOperation::open || operation == HostOperation::remove) return Failure::fileNotFound;
        if (spawning) return Failure::illegalFunctionCall;
        return Failure::deviceIOError;
    case ErrorKind::pathMissing: return spawning ? Failure::illegalFunctionCall : Failure::pathNotFound;
    case ErrorKind::notDirectory: return Failure::pathNotFound;
    case ErrorKind::accessDenied:
    case ErrorKind::isDirectory:
        if (spawning) return Failure::illegalFunctionCall;
        return Failure::pathFileAccessError;
    case ErrorKind::writeProtected: return Failure::permissionDenied;
    // Another process's lock or sharing mode: a sharing violation. Starting
    // a program, a busy host is a shortage of processes, and a program file
    // that is being written is no memory shortage but a program that cannot
    // run.
    case ErrorKind::busy:
        if (spawning) return Failure::outOfMemory;
        return Failure::permissionDenied;
    case ErrorKind::programBusy:
        if (spawning) return Failure::illegalFunctionCall;
        return Failure::permissionDenied;
    case ErrorKind::noSpace:
        if (writing) return Failure::diskFull;
        if (operation == HostOperation::create) return Failure::tooManyFiles;
        return Failure::deviceIOError;
    case ErrorKind::tooLarge: return writing ? Failure::diskFull : Failure::deviceIOError;
    case ErrorKind::tooManyOpen: return Failure::tooManyFiles;
    case ErrorKind::nameTooLong: return Failure::badFileName;
    case ErrorKind::notReady: return Failure::diskNotReady;
    case ErrorKind::noMemory:
        if (spawning) return Failure::outOfMemory;
        return Failure::deviceIOError;
    case ErrorKind::badHandle:
    case ErrorKind::other: break;
    }
    if (spawning) return Failure::illegalFunctionCall;
    return Failure::deviceIOError;
}

}  // namespace marvane
