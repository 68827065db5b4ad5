// The failures of a run, as values.
//
// Nothing in the program tests the result of a console or file operation: an
// operation that fails throws a RunFailure with one of the fixed messages
// below, and the value climbs through the stages to endRun (app/), the one
// place that writes the report, closes what is open, waits for the key and
// ends the run. The report goes straight to standard output (not through the
// console's line-fit rules):
//
//     <line end>
//     <message> in module <module, 8 columns> at address <CCCC>:<EEEE>
//     <line end>
//
// where CCCC is the file channel involved (0000 when none) and EEEE the
// host's own code for the refusal (0000 when the failure is one of the
// program's own rules), both as four upper-case hexadecimal digits: an errno
// value on POSIX, a GetLastError() code on Windows (platform/host_errors.h).
// A break at line input (Ctrl-C) is a RunBreak: the run ends as after a
// failure, without a report.
#pragma once

#include <exception>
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

// Where a failure happened: the report's module and address fields.
struct FailureSite {
    std::string_view module = "MARVANE";  // at most 8 characters; a literal
    int channel = 0;                      // 0 when no channel is involved
    int hostError = 0;                    // the host's code, 0 for the program's own rules
};

// How the process ends. A failure is never reported as success.
enum class ExitStatus { normal = 0, failure = 1 };

// The report line without its surrounding line ends, e.g.
// "Disk full in module FILE     at address 0002:001C".
std::string formatReport(Failure failure, const FailureSite& site);

// A failure that ends the run.
class RunFailure : public std::exception {
public:
    RunFailure(Failure failure, FailureSite site);
    Failure failure() const { return failure_; }
    const FailureSite& site() const { return site_; }
    // The report line, as formatReport gives it.
    const std::string& report() const { return report_; }
    const char* what() const noexcept override { return report_.c_str(); }

private:
    Failure failure_;
    FailureSite site_;
    std::string report_;
};

// Ctrl-C at line input: "*Break*" is on the screen already.
class RunBreak : public std::exception {
public:
    const char* what() const noexcept override { return "*Break*"; }
};

// A failed allocation in module `module`: "Out of memory", with the host's
// own code for a shortage of memory in the address.
RunFailure memoryShortage(std::string_view module);

// Raises the failure: throws RunFailure. Never returns.
[[noreturn]] void FatalStop(Failure failure, FailureSite site = {});

}  // namespace marvane
