// The end of a run: the orderly end and the fatal stop.
//
// Nothing in the program tests the result of a console or file operation:
// every failure ends the run here, at once, with one of the fixed messages
// below. The report goes straight to standard output (not through the
// console's line-fit rules):
//
//     <line end>
//     <message> in module <module, 8 columns> at address <CCCC>:<EEEE>
//     <line end>
//
// where CCCC is the file channel involved (0000 when none) and EEEE the host's
// errno value (0000 when the failure is one of the program's own rules), both
// as four upper-case hexadecimal digits. When standard input and standard
// output are both the terminal, the stop then waits for a key behind
// "Hit any key to return to system".
#pragma once

#include <string>
#include <string_view>

namespace marvane {

// Every failure the program reports, one row each in the message table.
enum class Failure {
    fileNotFound,
    pathNotFound,
    permissionDenied,
    pathFileAccessError,
    tooManyFiles,
    fileAlreadyOpen,
    badFileName,
    badFileNameOrNumber,
    badFileMode,
    badRecordNumber,
    inputPastEndOfFile,
    diskFull,
    diskNotReady,
    diskMediaError,
    deviceIOError,
    illegalFunctionCall,
    outOfMemory,
};

// The exact text shown for a failure ("File not found", ...).
std::string_view messageText(Failure failure);

// Where a failure happened, for the report's module and address fields.
struct Place {
    std::string_view module = "MARVANE";  // at most 8 characters
    int channel = 0;                      // 0 when no channel is involved
    int hostError = 0;                    // errno, 0 for the program's own rules
};

// How the process ends. A failure is never reported as success.
enum class ExitStatus { normal = 0, failure = 1 };

// Closes every open channel, restores the terminal and ends the process.
// Closing may still fail (buffered output that no longer fits on the disk):
// that failure is a fatal stop of its own.
[[noreturn]] void endRun(ExitStatus status = ExitStatus::normal);

// Writes the report, closes every channel, waits for a key when both
// standard input and output are the terminal, restores the terminal and ends
// the process with ExitStatus::failure.
[[noreturn]] void FatalStop(Failure failure, Place place = {});

// Steps shared by the fatal stop and a break at line input: close every
// channel, the key wait when nothing is redirected, restore, exit status 1.
[[noreturn]] void finishFailedRun();

// The report line of FatalStop without its surrounding line ends, e.g.
// "Disk full in module FILE     at address 0002:001C". Exposed for tests.
std::string formatReport(Failure failure, const Place& place);

}  // namespace marvane
