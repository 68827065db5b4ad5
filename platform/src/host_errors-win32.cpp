/*
 * Translates Windows error codes to ErrorKind and back. Many codes fold into one kind, and
 * errorCode answers with one code for each kind. Some kinds share that code, so a round trip from
 * a kind can end at another: programBusy gives ERROR_SHARING_VIOLATION, which reads back as busy.
 */
#include "platform/host_errors.h"

#include <windows.h>

namespace marvane::host {

ErrorKind errorKind(int code) {
    switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND: return ErrorKind::missing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    // ERROR_DIRECTORY lands here too, so errorKind never yields notDirectory on Windows.
    case ERROR_DIRECTORY: return ErrorKind::pathMissing;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DELETE_PENDING: return ErrorKind::accessDenied;
    case ERROR_WRITE_PROTECT: return ErrorKind::writeProtected;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    // Windows reports this last one when a file to be cut short is still mapped into memory.
    case ERROR_USER_MAPPED_FILE: return ErrorKind::busy;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_CANNOT_MAKE: return ErrorKind::noSpace;
    case ERROR_FILE_TOO_LARGE: return ErrorKind::tooLarge;
    case ERROR_TOO_MANY_OPEN_FILES: return ErrorKind::tooManyOpen;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_NAME:
    // The kind covers malformed names as well as long ones: a name with a question mark in it
    // fails with ERROR_INVALID_NAME and is reported as nameTooLong.
    case ERROR_BAD_PATHNAME: return ErrorKind::nameTooLong;
    // A network drive that went away under the run.
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_NO_MEDIA_IN_DRIVE: return ErrorKind::notReady;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES: return ErrorKind::noMemory;
    case ERROR_INVALID_HANDLE: return ErrorKind::badHandle;
    default: return ErrorKind::other;
    }
}

int errorCode(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::missing: return ERROR_FILE_NOT_FOUND;
    case ErrorKind::pathMissing:
    case ErrorKind::notDirectory: return ERROR_PATH_NOT_FOUND;
    case ErrorKind::accessDenied:
    // Comes back from errorKind as accessDenied; a caller that needs to know about a directory
    // must keep the kind, not the code.
    case ErrorKind::isDirectory: return ERROR_ACCESS_DENIED;
    case ErrorKind::writeProtected: return ERROR_WRITE_PROTECT;
    case ErrorKind::busy:
    case ErrorKind::programBusy: return ERROR_SHARING_VIOLATION;
    case ErrorKind::noSpace: return ERROR_DISK_FULL;
    case ErrorKind::tooLarge: return ERROR_FILE_TOO_LARGE;
    case ErrorKind::tooManyOpen: return ERROR_TOO_MANY_OPEN_FILES;
    case ErrorKind::nameTooLong: return ERROR_FILENAME_EXCED_RANGE;
    case ErrorKind::notReady: return ERROR_NOT_READY;
    case ErrorKind::noMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case ErrorKind::badHandle: return ERROR_INVALID_HANDLE;
    case ErrorKind::other: return ERROR_GEN_FAILURE;
    }
    // Reached only with a value that is no enumerator, as the switch has no default.
    return ERROR_GEN_FAILURE;
}

}  // namespace marvane::host
