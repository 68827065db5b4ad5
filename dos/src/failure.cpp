/*
 * Turns a failure and the place it arose into a one-line report and carries both as an exception.
 * FatalStop throws a RunFailure, whose constructor has formatReport join the message text, the
 * module and two hex numbers. memoryShortage builds the same exception but returns it, leaving the
 * throw to its caller.
 */
#include "dos/failure.h"

#include "platform/host_errors.h"

#include <cstdio>

namespace marvane {

namespace {

constexpr std::size_t moduleWidth = 8;

// Keeps the low 16 bits, so that any int gives exactly four digits: 5 gives 0005, -1 gives FFFF
// and 70000 gives 1170.
std::string hex4(int value) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(value) & 0xFFFFu);
    return digits;
}

}  // namespace

std::string_view messageText(Failure failure) {
    switch (failure) {
    case Failure::fileNotFound: return "File not found";
    case Failure::pathNotFound: return "Path not found";
    case Failure::permissionDenied: return "Permission denied";
    case Failure::pathFileAccessError: return "Path/File access error";
    case Failure::tooManyFiles: return "Too many files";
    case Failure::fileAlreadyOpen: return "File already open";
    case Failure::badFileName: return "Bad file name";
    case Failure::badFileNameOrNumber: return "Bad file name or number";
    case Failure::badFileMode: return "Bad file mode";
    case Failure::badRecordNumber: return "Bad record number";
    case Failure::inputPastEndOfFile: return "Input past end of file";
    case Failure::diskFull: return "Disk full";
    case Failure::diskNotReady: return "Disk not ready";
    case Failure::diskMediaError: return "Disk-media error";
    case Failure::deviceIOError: return "Device I/O error";
    case Failure::illegalFunctionCall: return "Illegal function call";
    case Failure::outOfMemory: return "Out of memory";
    }
    // Reached only by a value that matches no case above.
    return "Device I/O error";
}

std::string formatReport(Failure failure, const FailureSite& site) {
    // Cut first, then padded with blanks, so the module always takes eight characters: FILE is
    // followed by four blanks.
    std::string module(site.module.substr(0, moduleWidth));
    module.resize(moduleWidth, ' ');
    std::string report(messageText(failure));
    report += " in module ";
    report += module;
    report += " at address ";
    report += hex4(site.channel);
    report += ':';
    report += hex4(site.hostError);
    return report;
}

// The report is formatted from the parameters, not the members, so it does not depend on the order
// the members are initialised in.
RunFailure::RunFailure(Failure failure, FailureSite site)
    : failure_(failure), site_(site), report_(formatReport(failure, site)) {}

void FatalStop(Failure failure, FailureSite site) { throw RunFailure(failure, site); }

RunFailure memoryShortage(std::string_view module) {
    return RunFailure(Failure::outOfMemory, FailureSite{module, 0, host::errorCode(host::ErrorKind::noMemory)});
}

}  // namespace marvane
