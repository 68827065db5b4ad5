/*
 * Counts channels per open file and raises the file's lock on demand; add does not look for a
 * duplicate, so find has to come first.
 */
#include "file_locks.h"

namespace marvane {

FileLocks::~FileLocks() {
    for (const SharedFile& file : files_) calls_.close(file.handle);
}

FileLocks::SharedFile* FileLocks::find(std::uint64_t device, std::uint64_t id) {
    for (SharedFile& file : files_)
        if (file.device == device && file.id == id) return &file;
    return nullptr;
}

FileLocks::SharedFile& FileLocks::add(std::uint64_t device, std::uint64_t id, host::FileHandle handle,
                                      host::Access access) {
    return files_.emplace_back(SharedFile{device, id, handle, access, 0, Hold::none});
}

int FileLocks::leave(SharedFile& file) {
    if (file.channels > 0) --file.channels;
    if (file.channels > 0) return 0;
    const int error = calls_.close(file.handle);
    // Matched by address, and removed even when the close failed; the caller's reference dangles
    // from here on.
    files_.remove_if([&](const SharedFile& each) { return &each == &file; });
    return error;
}

FileLocks::Outcome FileLocks::strengthen(SharedFile& file, bool exclusive) {
    const Hold wanted = exclusive ? Hold::exclusive : Hold::shared;
    // Relies on the order none, shared, exclusive in Hold: a shared request on an exclusive file
    // succeeds without a host call.
    if (file.lock >= wanted) return {};
    if (const int error = calls_.lock(file.handle, exclusive)) {
        // Only a file that held shared has something to take back; refused from none, it reports
        // lockLost false.
        if (file.lock == Hold::shared && calls_.lock(file.handle, false) != 0) {
            file.lock = Hold::none;
            return {error, true};
        }
        return {error, false};
    }
    file.lock = wanted;
    return {};
}

}  // namespace marvane
