#include "platform/fatal_stop.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "platform/file.h"
#include "platform/terminal.h"

namespace marvane {

namespace {

constexpr std::size_t moduleWidth = 8;

// Set once the report has been written. A failure while the stop itself
// closes the channels (a buffer that no longer fits on the disk) must not
// write a second report: it only carries on with the rest of the stop.
bool reported = false;

void writeOut(std::string_view text) {
    while (!text.empty()) {
        const ssize_t done = ::write(STDOUT_FILENO, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
}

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
    return "Device I/O error";
}

std::string formatReport(Failure failure, const Place& place) {
    std::string module(place.module.substr(0, moduleWidth));
    module.resize(moduleWidth, ' ');
    std::string report(messageText(failure));
    report += " in module ";
    report += module;
    report += " at address ";
    report += hex4(place.channel);
    report += ':';
    report += hex4(place.hostError);
    return report;
}

void endRun(ExitStatus status) {
    // A failure while closing is a fatal stop of its own, and ends with 1.
    file::closeAll();
    terminal::restore();
    std::exit(static_cast<int>(status));
}

void finishFailedRun() {
    file::closeAll();
    if (terminal::bothAreConsole()) {
        writeOut("\nHit any key to return to system");
        terminal::waitForKey();
        writeOut("\n");
    }
    terminal::restore();
    std::exit(static_cast<int>(ExitStatus::failure));
}

void FatalStop(Failure failure, Place place) {
    if (!reported) {
        reported = true;
        // A reader that went away must not turn the stop into a signal death.
        std::signal(SIGPIPE, SIG_IGN);
        std::fflush(stdout);
        // Appended piece by piece: "\n" + a temporary trips a false -Wrestrict
        // of g++ 12 at -O3.
        std::string report(1, '\n');
        report += formatReport(failure, place);
        report += '\n';
        writeOut(report);
    }
    finishFailedRun();
}

}  // namespace marvane
