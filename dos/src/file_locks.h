// The run's open files: one open description (a handle, on Windows) per
// file, shared by all of the run's channels of that file, and the one lock
// it holds for them, the strongest any of them needs.
//
// Why one: the locks belong to the description (host_files.h), so channels
// of one file never refuse each other, and closing a channel drops nothing
// that another channel of the file still relies on; the description closes
// with the last channel of its file, and its locks with it. Nothing here
// knows a host: the calls are host_files.h's, the same on every host.
//
// Invariants: at most one entry per file (device and id); an entry's handle
// is open exactly while the entry exists; `lock` is what the host holds on
// that handle.
#pragma once

#include <cstdint>
#include <list>

#include "platform/host_files.h"

namespace marvane {

class FileLocks {
public:
    enum class Hold { none, shared, exclusive };

    struct SharedFile {
        std::uint64_t device = 0;
        std::uint64_t id = 0;
        host::FileHandle handle = host::noFile;
        host::Access access = host::Access::read;  // what the handle was opened for
        int channels = 0;
        Hold lock = Hold::none;
    };

    // The host calls the table makes; a test puts others in their place to
    // refuse what the host would rarely refuse.
    struct HostCalls {
        int (*lock)(host::FileHandle file, bool exclusive);
        int (*close)(host::FileHandle file);
    };

    FileLocks() : calls_{host::lockFile, host::closeFile} {}
    explicit FileLocks(HostCalls calls) : calls_(calls) {}
    // Closes what is left: nothing, after a run has closed its channels.
    ~FileLocks();
    FileLocks(const FileLocks&) = delete;
    FileLocks& operator=(const FileLocks&) = delete;

    // The run's description of the file, or null when it has none.
    SharedFile* find(std::uint64_t device, std::uint64_t id);

    // A description just opened becomes the file's, with no channel and no
    // lock yet. The file must have none (find).
    SharedFile& add(std::uint64_t device, std::uint64_t id, host::FileHandle handle, host::Access access);

    void join(SharedFile& file) { ++file.channels; }

    // A channel lets go; the last one (or a file that no channel joined)
    // closes the handle, and the entry goes. The host's error of a failing
    // close, 0 when it closed cleanly or stays open.
    int leave(SharedFile& file);

    struct Outcome {
        int error = 0;          // the host's refusal, 0 when the lock is held
        bool lockLost = false;  // the file now holds no lock at all
    };
    // Makes the file's lock at least shared, or exclusive. Refused, the
    // lock stays as it was: a change from shared to exclusive that the host
    // refused takes the shared lock back, and when that is refused as well
    // the file holds none (lockLost), which the caller must not go on with.
    Outcome strengthen(SharedFile& file, bool exclusive);

private:
    HostCalls calls_;
    std::list<SharedFile> files_;  // stable addresses: channels point here
};

}  // namespace marvane
