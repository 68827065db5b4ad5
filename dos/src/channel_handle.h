// A channel's hold on its file, let go of when the channel goes: the host's
// handle, and for a channel that may write, its part in holding off the
// ending signals. The handle is the channel's own (a device: many may use
// one at once, each on a handle of its own) until it joins the run's one
// handle of a regular file (file_locks.h), which closes with the file's last
// channel. A refused open needs no cleanup of its own: whatever it got is
// let go of with the handle.
//
// Invariant: the handle is open exactly while get() is not host::noFile;
// the ending signals are held while any channel's hold on them is.
#pragma once

#include "file_locks.h"
#include "platform/host_files.h"

namespace marvane {

class ChannelHandle {
public:
    // `writers` counts the run's channels that hold off the ending signals.
    ChannelHandle(FileLocks& locks, int& writers) : locks_(locks), writers_(writers) {}
    // Lets go as release() does; a failing close has no one to tell.
    ~ChannelHandle() { static_cast<void>(release()); }
    ChannelHandle(const ChannelHandle&) = delete;
    ChannelHandle& operator=(const ChannelHandle&) = delete;

    host::FileHandle get() const { return handle_; }
    // What the handle was opened for.
    host::Access access() const { return access_; }
    // The run's entry of a regular file; null for a handle of its own.
    FileLocks::SharedFile* shared() const { return shared_; }

    // A handle just opened becomes the channel's own.
    void own(host::FileHandle handle, host::Access access);

    // The channel joins the run's handle of its file: its own one, if any,
    // is closed (the run's stays the file's one). The host's error of that
    // close; the channel has joined all the same.
    [[nodiscard]] int join(FileLocks::SharedFile& file);

    // The channel's own handle becomes the run's one of the file whose
    // identity it has; the file must have none yet.
    void share(std::uint64_t device, std::uint64_t id);

    // From here to release, an ending signal waits (host_signals.h). The
    // host's error when the hold could not be taken.
    [[nodiscard]] int holdEnd();

    // Closes the handle (or leaves the shared one), then lets go of the
    // hold on the ending signals: the last writing channel closed, a signal
    // that came meanwhile takes effect now, the file whole. The host's error
    // of a failing close (else of a failing release of the signals), 0 when
    // it closed cleanly or stays open for others. Harmless twice.
    int release();

private:
    FileLocks& locks_;
    int& writers_;
    host::FileHandle handle_ = host::noFile;
    host::Access access_ = host::Access::read;
    FileLocks::SharedFile* shared_ = nullptr;
    bool holdsEnd_ = false;
};

}  // namespace marvane
