// The failure vocabulary: every message's exact text, the report's layout,
// and the value a failure is.
#include "dos/failure.h"

#include <gtest/gtest.h>

#include <string>

namespace marvane {
namespace {

// Fixes the wording that a user sees when a run fails. The first test compares the bare message of
// each listed Failure; the second adds a FailureSite and checks the whole report line, both from
// formatReport and from a RunFailure built of the same parts. The last test shows how the two meet
// in use: FatalStop throws the RunFailure, and the catcher reads the finished line from it.
TEST(FailureText, EveryMessageIsExact) {
    struct Row {
        Failure failure;
        const char* text;
    };
    const Row rows[] = {
        {Failure::fileNotFound, "File not found"},
        {Failure::pathNotFound, "Path not found"},
        {Failure::permissionDenied, "Permission denied"},
        {Failure::pathFileAccessError, "Path/File access error"},
        {Failure::tooManyFiles, "Too many files"},
        {Failure::fileAlreadyOpen, "File already open"},
        {Failure::badFileName, "Bad file name"},
        {Failure::badFileNameOrNumber, "Bad file name or number"},
        {Failure::badFileMode, "Bad file mode"},
        {Failure::badRecordNumber, "Bad record number"},
        {Failure::inputPastEndOfFile, "Input past end of file"},
        {Failure::diskFull, "Disk full"},
        {Failure::diskNotReady, "Disk not ready"},
        {Failure::diskMediaError, "Disk-media error"},
        {Failure::deviceIOError, "Device I/O error"},
        {Failure::illegalFunctionCall, "Illegal function call"},
        {Failure::outOfMemory, "Out of memory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(messageText(row.failure), row.text);
    }
}

TEST(FailureText, ReportLayout) {
    struct Row {
        const char* name;
        Failure failure;
        FailureSite site;
        const char* report;
    };
    // The module is padded to eight columns, so FILE gets four blanks and then the one before
    // "at". The channel and the host error follow as four hex digits each: channel 2 and error 28
    // print as 0002:001C. Of a larger number the low four digits stay, so 0x12345 prints as 2345.
    const Row rows[] = {
        {"the program's default site",
         Failure::illegalFunctionCall,
         {},
         "Illegal function call in module MARVANE  at address 0000:0000"},
        {"channel and errno in upper-case hex",
         Failure::diskFull,
         {"FILE", 2, 28},
         "Disk full in module FILE     at address 0002:001C"},
        {"a full 8-column module",
         Failure::outOfMemory,
         {"CONSOLE1", 0, 12},
         "Out of memory in module CONSOLE1 at address 0000:000C"},
        {"a longer module is cut to 8",
         Failure::badFileMode,
         {"HANDOFFXYZ", 255, 0},
         "Bad file mode in module HANDOFFX at address 00FF:0000"},
        {"an empty module is all blanks",
         Failure::fileNotFound,
         {"", 1, 2},
         "File not found in module          at address 0001:0002"},
        {"four digits at most",
         Failure::deviceIOError,
         {"FILE", 0x12345, 0xABCDE},
         "Device I/O error in module FILE     at address 2345:BCDE"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatReport(row.failure, row.site), row.report);
        // The value carries the same line, and says what it was made of.
        const RunFailure failure(row.failure, row.site);
        EXPECT_EQ(failure.report(), row.report);
        // what() returns a C string, so the characters are compared here and not the addresses.
        EXPECT_STREQ(failure.what(), row.report);
        EXPECT_EQ(failure.failure(), row.failure);
        EXPECT_EQ(failure.site().channel, row.site.channel);
        EXPECT_EQ(failure.site().hostError, row.site.hostError);
    }
}

TEST(FailureText, FatalStopThrowsTheFailure) {
    try {
        FatalStop(Failure::pathNotFound, FailureSite{"FILE", 2, 2});
        // Reached only if FatalStop comes back, which would let its caller run on after a fatal
        // failure.
        ADD_FAILURE() << "FatalStop returned";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.report(), "Path not found in module FILE     at address 0002:0002");
    }
}

}  // namespace
}  // namespace marvane
