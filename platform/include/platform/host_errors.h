// What a host's refusal means, whatever the host's own code for it.
//
// Every host call reports its refusal in the host's own code (an errno value
// on POSIX, a GetLastError() code on Windows), and that code is what a
// report's address shows. Each host has one table that sorts its codes into
// these kinds; the DOS machine maps a kind, with what it was doing, onto its
// messages. Implemented by host_errors-posix.cpp and host_errors-win32.cpp.
#pragma once

namespace marvane::host {

enum class ErrorKind {
    other,           // anything else: an input/output error, an invalid argument
    missing,         // the file itself does not exist (POSIX: also a directory part)
    pathMissing,     // a directory part does not exist
    notDirectory,    // a directory part is a file
    accessDenied,    // the host refused access
    isDirectory,     // a directory where a file should be
    writeProtected,  // a read-only file system or medium
    busy,            // another process's lock or sharing mode; or, for a
                     // non-blocking stream, nothing to read yet
    programBusy,     // a program file being written
    noSpace,         // no room on the medium, a quota used up
    tooLarge,        // beyond the file size limit
    tooManyOpen,     // no handle free
    nameTooLong,     // a name the host cannot take
    notReady,        // the device or medium is gone
    noMemory,        // too little memory, or too many processes
    badHandle,       // a handle used against its open mode
};

// The kind of the host's code `code` (not 0).
ErrorKind errorKind(int code);

// The code this host itself reports for a refusal of `kind`, for the checks
// the program makes before asking the host (a read-only file, a missing
// template), so that their reports show what the host would have said.
int errorCode(ErrorKind kind);

}  // namespace marvane::host
