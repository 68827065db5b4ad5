// The mapping of Windows' GetLastError() codes onto the program's messages,
// row by row.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "failure_for_host.h"
#include "platform/host_errors.h"

namespace marvane {
namespace {

// Checks the Windows side of the error mapping in both directions. The first test feeds system
// error codes with an operation to failureForHostError and compares the resulting Failure. The
// second goes the other way: it turns the program's own ErrorKind values into system codes with
// host::errorCode, and for two of them back again with host::errorKind. Both walk a table and go
// on after a mismatch, with the code in the trace.
TEST(HostErrorWindows, EveryMappedCodeByOperation) {
    using Op = HostOperation;
    struct Row {
        // DWORD is the unsigned type that GetLastError() returns. The functions under test take
        // and give the code as an int, so it is cast at the calls.
        DWORD code;
        Op operation;
        Failure failure;
    };
    // The operation decides between messages for the same code: ERROR_DISK_FULL is diskFull for a
    // write but tooManyFiles for a create, and ERROR_NOT_ENOUGH_MEMORY is outOfMemory for a spawn
    // but deviceIOError for a read. The missing-file and access codes all become
    // illegalFunctionCall for a spawn.
    const Row rows[] = {
        {ERROR_FILE_NOT_FOUND, Op::open, Failure::fileNotFound},
        {ERROR_FILE_NOT_FOUND, Op::remove, Failure::fileNotFound},
        {ERROR_FILE_NOT_FOUND, Op::create, Failure::pathNotFound},  // only the directory can be missing
        {ERROR_FILE_NOT_FOUND, Op::spawn, Failure::illegalFunctionCall},
        {ERROR_PATH_NOT_FOUND, Op::open, Failure::pathNotFound},
        {ERROR_PATH_NOT_FOUND, Op::create, Failure::pathNotFound},
        {ERROR_PATH_NOT_FOUND, Op::spawn, Failure::illegalFunctionCall},  // COMSPEC in a missing directory
        {ERROR_INVALID_DRIVE, Op::open, Failure::pathNotFound},
        {ERROR_BAD_NETPATH, Op::open, Failure::pathNotFound},  // also a mistyped server
        {ERROR_BAD_NETPATH, Op::create, Failure::pathNotFound},
        {ERROR_NETNAME_DELETED, Op::read, Failure::diskNotReady},  // the network drive went away
        {ERROR_NETNAME_DELETED, Op::write, Failure::diskNotReady},
        {ERROR_NETNAME_DELETED, Op::open, Failure::diskNotReady},
        {ERROR_UNEXP_NET_ERR, Op::write, Failure::diskNotReady},
        {ERROR_UNEXP_NET_ERR, Op::create, Failure::diskNotReady},
        {ERROR_DIRECTORY, Op::create, Failure::pathNotFound},
        {ERROR_ACCESS_DENIED, Op::open, Failure::pathFileAccessError},
        {ERROR_ACCESS_DENIED, Op::create, Failure::pathFileAccessError},
        {ERROR_ACCESS_DENIED, Op::remove, Failure::pathFileAccessError},
        {ERROR_ACCESS_DENIED, Op::spawn, Failure::illegalFunctionCall},
        {ERROR_WRITE_PROTECT, Op::write, Failure::permissionDenied},
        {ERROR_SHARING_VIOLATION, Op::open, Failure::permissionDenied},
        {ERROR_LOCK_VIOLATION, Op::read, Failure::permissionDenied},
        {ERROR_LOCK_VIOLATION, Op::write, Failure::permissionDenied},
        {ERROR_DISK_FULL, Op::write, Failure::diskFull},
        {ERROR_HANDLE_DISK_FULL, Op::write, Failure::diskFull},
        {ERROR_DISK_FULL, Op::create, Failure::tooManyFiles},
        {ERROR_CANNOT_MAKE, Op::create, Failure::tooManyFiles},
        {ERROR_FILE_TOO_LARGE, Op::write, Failure::diskFull},
        {ERROR_TOO_MANY_OPEN_FILES, Op::open, Failure::tooManyFiles},
        {ERROR_FILENAME_EXCED_RANGE, Op::open, Failure::badFileName},
        {ERROR_INVALID_NAME, Op::create, Failure::badFileName},
        {ERROR_NOT_READY, Op::open, Failure::diskNotReady},
        {ERROR_DEVICE_NOT_CONNECTED, Op::read, Failure::diskNotReady},
        {ERROR_NOT_ENOUGH_MEMORY, Op::spawn, Failure::outOfMemory},
        {ERROR_OUTOFMEMORY, Op::spawn, Failure::outOfMemory},
        {ERROR_NOT_ENOUGH_MEMORY, Op::read, Failure::deviceIOError},
        {ERROR_CRC, Op::read, Failure::deviceIOError},
        {ERROR_GEN_FAILURE, Op::write, Failure::deviceIOError},
        {ERROR_BAD_EXE_FORMAT, Op::spawn, Failure::illegalFunctionCall},
        {ERROR_INVALID_HANDLE, Op::read, Failure::deviceIOError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("code " + std::to_string(row.code) + " during operation " +
                     std::to_string(static_cast<int>(row.operation)));
        EXPECT_EQ(failureForHostError(static_cast<int>(row.code), row.operation), row.failure);
    }
}

// The codes the program puts in its own reports are the ones Windows itself
// gives for the same refusal, and they mean that refusal again.
TEST(HostErrorWindows, OwnRefusalsShowTheHostsCodes) {
    using host::ErrorKind;
    struct Row {
        // Two kinds may share one code: accessDenied and isDirectory both give
        // ERROR_ACCESS_DENIED. The step from kind to code therefore loses information, and a code
        // alone cannot tell these two apart.
        ErrorKind kind;
        DWORD code;
    };
    // clang-format off: the table's rows as they are laid out
    const Row rows[] = {
        {ErrorKind::missing, ERROR_FILE_NOT_FOUND},     {ErrorKind::pathMissing, ERROR_PATH_NOT_FOUND},
        {ErrorKind::accessDenied, ERROR_ACCESS_DENIED}, {ErrorKind::isDirectory, ERROR_ACCESS_DENIED},
        {ErrorKind::busy, ERROR_SHARING_VIOLATION},     {ErrorKind::badHandle, ERROR_INVALID_HANDLE},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE("code " + std::to_string(row.code));
        EXPECT_EQ(host::errorCode(row.kind), static_cast<int>(row.code));
    }
    // The way back can be exact only for a kind that does not share its code. pathMissing and busy
    // each have a code of their own in the table, so they must return as themselves.
    EXPECT_EQ(host::errorKind(host::errorCode(ErrorKind::pathMissing)), ErrorKind::pathMissing);
    EXPECT_EQ(host::errorKind(host::errorCode(ErrorKind::busy)), ErrorKind::busy);
}

}  // namespace
}  // namespace marvane
