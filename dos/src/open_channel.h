// One open channel as the file layer's parts see it (file_channels.h is the
// contract): what it is, its hold on the file, and the state of its mode, the
// line buffer of a text channel or the at-end state of a binary one. Also the
// failures every part raises, module "FILE".
#pragma once

#include <cstdint>
#include <string>

#include "channel_handle.h"
#include "dos/failure.h"
#include "dos/file_channels.h"
#include "dos_name.h"
#include "failure_for_host.h"
#include "line_buffer.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

namespace marvane {

struct FileChannels::OpenChannel {
    OpenChannel(FileChannel channel, FileMode openMode, FileLocks& locks, int& writers)
        : number(channel), mode(openMode), file(locks, writers) {}

    FileChannel number;
    FileMode mode;
    host::Access access = host::Access::read;  // what this channel may do
    ChannelHandle file;
    std::uint64_t device = 0;  // the file's identity
    std::uint64_t id = 0;
    bool regular = false;  // a regular file, not a device
    bool created = false;  // the open made the file: its directory is flushed too
    std::string path;      // the host path it was opened by

    // Input, output and append: the line buffer, and on a regular file the
    // channel's own position (the handle is shared).
    struct Text {
        LineReader reader;
        LineWriter writer;
        std::int64_t offset = 0;
        bool cutBackAtClose = false;  // output: a write-out failed
    } text;

    // Binary: the at-end state, and why a channel ended up read-only: what
    // its first write reports.
    struct Binary {
        bool atEnd = false;
        Failure writeRefusal = Failure::pathFileAccessError;
        int writeRefusalError = host::errorCode(host::ErrorKind::accessDenied);
    } binary;
};

namespace channels {

inline constexpr std::string_view fileModule = "FILE";

[[noreturn]] inline void fail(Failure failure, FileChannel channel = 0, int hostError = 0) {
    FatalStop(failure, FailureSite{fileModule, channel, hostError});
}

[[noreturn]] inline void failHost(int hostError, HostOperation operation, FileChannel channel = 0) {
    fail(failureForHostError(hostError, operation), channel, hostError);
}

// The host's own code for a refusal the program decides itself.
inline int codeFor(host::ErrorKind kind) { return host::errorCode(kind); }

inline bool validNumber(FileChannel number) { return number >= 1 && number <= FileChannels::highest; }

// A directory part that does not exist, or a directory whose entries had
// to be listed (no spelling matched exactly) and could not be.
void failOnLookup(const dosname::Resolved& resolved, FileChannel number);

}  // namespace channels

}  // namespace marvane
