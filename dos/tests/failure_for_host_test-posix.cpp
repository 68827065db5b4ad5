// The mapping of host errors onto the program's messages, row by row.
#include "failure_for_host.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace marvane {
namespace {

// The result depends on the error and the operation together, so a change for one operation must
// leave the others' rows alone. ENOSPC is diskFull on a write but tooManyFiles on a create, where
// it is the directory entry that finds no room.
TEST(HostError, EveryMappedErrorByOperation) {
    using Op = HostOperation;
    struct Row {
        // Passed straight to the function, so no host call has to fail and errno plays no part.
        int error;
        Op operation;
        Failure failure;
    };
    // ENOENT has three outcomes: fileNotFound for open and remove, pathNotFound for create,
    // illegalFunctionCall for spawn. EAGAIN is permissionDenied on an open but outOfMemory on a
    // spawn.
    const Row rows[] = {
        {ENOENT, Op::open, Failure::fileNotFound},
        {ENOENT, Op::remove, Failure::fileNotFound},
        {ENOENT, Op::create, Failure::pathNotFound},  // only the directory can be missing
        {ENOTDIR, Op::open, Failure::pathNotFound},
        {ENOTDIR, Op::create, Failure::pathNotFound},
        {ENOTDIR, Op::remove, Failure::pathNotFound},
        {EACCES, Op::open, Failure::pathFileAccessError},
        {EACCES, Op::create, Failure::pathFileAccessError},
        {EACCES, Op::remove, Failure::pathFileAccessError},
        {EPERM, Op::open, Failure::pathFileAccessError},
        {EPERM, Op::remove, Failure::pathFileAccessError},
        {EISDIR, Op::open, Failure::pathFileAccessError},
        {EROFS, Op::open, Failure::permissionDenied},
        {EROFS, Op::create, Failure::permissionDenied},
        {EROFS, Op::write, Failure::permissionDenied},
        {EAGAIN, Op::open, Failure::permissionDenied},
        {ETXTBSY, Op::open, Failure::permissionDenied},
        {ENOSPC, Op::write, Failure::diskFull},
        {ENOSPC, Op::create, Failure::tooManyFiles},
        {EFBIG, Op::write, Failure::diskFull},
        {EDQUOT, Op::write, Failure::diskFull},
        {EDQUOT, Op::create, Failure::tooManyFiles},
        {EMFILE, Op::open, Failure::tooManyFiles},
        {EMFILE, Op::create, Failure::tooManyFiles},
        {ENFILE, Op::open, Failure::tooManyFiles},
        {ENAMETOOLONG, Op::open, Failure::badFileName},
        {ENAMETOOLONG, Op::create, Failure::badFileName},
        {ENXIO, Op::open, Failure::diskNotReady},
        {ENODEV, Op::open, Failure::diskNotReady},
        {ENOMEDIUM, Op::read, Failure::diskNotReady},
        {EIO, Op::read, Failure::deviceIOError},
        {EIO, Op::write, Failure::deviceIOError},
        {EINVAL, Op::open, Failure::deviceIOError},
        {ELOOP, Op::open, Failure::deviceIOError},
        {ENOMEM, Op::spawn, Failure::outOfMemory},
        {EAGAIN, Op::spawn, Failure::outOfMemory},
        {ENOENT, Op::spawn, Failure::illegalFunctionCall},
        {EACCES, Op::spawn, Failure::illegalFunctionCall},
        {ETXTBSY, Op::spawn, Failure::illegalFunctionCall},  // being written, not short of memory
    };
    for (const Row& row : rows) {
        // strerrorname_np is a GNU extension that returns null for a number it does not know, and
        // a string cannot be built from null, so each row needs an error the C library can name.
        // The operation appears as its enumerator's number.
        SCOPED_TRACE(std::string(strerrorname_np(row.error)) + " during operation " +
                     std::to_string(static_cast<int>(row.operation)));
        // Not fatal, so one wrong row does not hide the rows after it.
        EXPECT_EQ(failureForHostError(row.error, row.operation), row.failure);
    }
}

}  // namespace
}  // namespace marvane
