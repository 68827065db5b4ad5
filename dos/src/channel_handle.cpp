#include "channel_handle.h"

#include "platform/host_signals.h"

namespace marvane {

void ChannelHandle::own(host::FileHandle handle, host::Access access) {
    handle_ = handle;
    access_ = access;
}

int ChannelHandle::join(FileLocks::SharedFile& file) {
    const int closeError = !shared_ && handle_ != host::noFile ? host::closeFile(handle_) : 0;
    handle_ = file.handle;
    access_ = file.access;
    shared_ = &file;
    locks_.join(file);
    return closeError;
}

void ChannelHandle::share(std::uint64_t device, std::uint64_t id) {
    shared_ = &locks_.add(device, id, handle_, access_);
    locks_.join(*shared_);
}

int ChannelHandle::holdEnd() {
    if (writers_ == 0)
        if (const int error = host::holdEndingSignals()) return error;
    ++writers_;
    holdsEnd_ = true;
    return 0;
}

int ChannelHandle::release() {
    int error = 0;
    if (shared_) error = locks_.leave(*shared_);
    else if (handle_ != host::noFile) error = host::closeFile(handle_);
    shared_ = nullptr;
    handle_ = host::noFile;
    if (holdsEnd_) {
        holdsEnd_ = false;
        if (--writers_ == 0)
            if (const int released = host::releaseEndingSignals(); released != 0 && error == 0) error = released;
    }
    return error;
}

}  // namespace marvane
