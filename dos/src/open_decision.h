// What an open of a channel does, decided from the mode and what the host
// says of the file, before anything on the disk is touched: whether it is
// refused, whether the file is created, and which accesses its handle is
// asked for, in order. A pure function, the same on every host; only the
// error codes it names are the host's (host_errors.h).
#pragma once

#include <optional>
#include <vector>

#include "dos/failure.h"
#include "dos/file_channels.h"
#include "platform/host_errors.h"
#include "platform/host_files.h"

namespace marvane {

// What the host says of the file a name leads to.
struct FileFacts {
    bool exists = false;
    bool directory = false;
    bool fifo = false;
    bool regular = false;
    bool readOnly = false;        // the DOS attribute
    bool openOnAChannel = false;  // the run has it open already
};

// A refusal: the message, and the kind of host error the report shows (none
// for a FIFO, which is no error of the host's).
struct OpenRefusal {
    Failure failure = Failure::pathFileAccessError;
    std::optional<host::ErrorKind> error;
    bool operator==(const OpenRefusal&) const = default;
};

struct OpenDecision {
    std::optional<OpenRefusal> refusal;        // set: nothing else applies
    host::Access access = host::Access::read;  // what the channel may do, the file allowing
    bool create = false;                       // a missing file, made read-write
    // An existing file: the handle's accesses to ask for until one is
    // granted. Read-write comes first wherever the file allows it, whatever
    // the mode: the handle may become the file's shared one, and a later
    // channel of the run that writes needs a writable one. Then the mode's
    // own; binary falls back to write only, then read only.
    std::vector<host::Access> tries;
    // An open that may write or create follows only the user's own links and
    // root's (host_files.h).
    host::Links links = host::Links::followed;
    // What others may do beside the run: what this first channel does.
    host::Use use = host::Use::writing;
    // The open may make the file: one that was there and is gone by the
    // open (another run took it away) is looked at again from the start.
    bool mayCreate = false;
};

// The refusals, first one first: a missing file that input, or an open that
// may not create, asks for ("File not found"); a directory or a FIFO
// ("Path/File access error"); output or append of a file the run has open
// already ("File already open"), or of a read-only one ("Path/File access
// error"). A binary open of a read-only file only reads.
OpenDecision decideOpen(FileMode mode, Creation creation, const FileFacts& facts);

// A refusal of the access asked for, which a binary open meets by asking for
// less (a sharing mode that excludes writing, on Windows, is one too).
bool asksForLess(host::ErrorKind kind);

// The message for an open whose every try the host refused with `kind`,
// where the mode decides it rather than the host's error: another program
// that holds the file is "Permission denied" in every mode; append refuses a
// file that grants write access only. Empty: the host's error decides.
std::optional<Failure> refusalAfterTries(FileMode mode, host::ErrorKind kind);

}  // namespace marvane
