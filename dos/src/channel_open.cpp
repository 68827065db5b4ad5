// The open: the checks before anything on the disk is touched, the handle's
// accesses tried in the order open_decision.h gives, the lock, and the cut
// or the position that the mode asks for. Whatever a refused open got is let
// go of with its channel (channel_handle.h).
#include <memory>

#include "dos/file_channels.h"
#include "file_locks.h"
#include "open_channel.h"
#include "open_decision.h"

namespace marvane {

using channels::codeFor;
using channels::fail;
using channels::failHost;
using channels::validNumber;

namespace {

// How often an open starts again because another run took the file's name
// away between its look and its lock: each time another run had to make
// progress, so this many means something else is at work.
constexpr int reopenLimit = 40;

}  // namespace

// What the checks found out before anything on the disk is touched.
struct FileChannels::OpenPlan {
    std::string path;
    FileFacts facts;
    OpenDecision decision;
    std::uint64_t device = 0;  // the file's identity, when it exists
    std::uint64_t id = 0;
};

// Every check comes before anything is created or cut, so that a refused
// open leaves the disk as it was.
FileChannels::OpenPlan FileChannels::checkOpen(FileChannel number, std::string_view name, FileMode mode,
                                               Creation creation, std::string_view spelling) const {
    if (!validNumber(number)) fail(Failure::badFileNameOrNumber, number);
    if (table_[static_cast<std::size_t>(number)]) fail(Failure::fileAlreadyOpen, number);

    const dosname::ParseResult parsed = dosname::parse(name);
    if (!parsed.name) fail(parsed.failure, number);
    const dosname::ParseResult written = spelling.empty() ? dosname::ParseResult{} : dosname::parse(spelling);
    const dosname::Resolved resolved = dosname::resolve(*parsed.name, {}, written.name ? &*written.name : nullptr);
    channels::failOnLookup(resolved, number);

    OpenPlan plan;
    plan.path = resolved.path;
    host::FileStatus status;
    if (resolved.status) status = *resolved.status;  // seen by the lookup already
    else if (const int error = host::pathStatus(plan.path, status)) failHost(error, HostOperation::open, number);
    plan.facts =
        FileFacts{status.exists,  status.directory, status.fifo,
                  status.regular, status.readOnly,  status.exists && openOnAnyChannel(status.device, status.id)};
    plan.device = status.device;
    plan.id = status.id;
    plan.decision = decideOpen(mode, creation, plan.facts);
    if (const std::optional<OpenRefusal>& refusal = plan.decision.refusal)
        fail(refusal->failure, number, refusal->error ? codeFor(*refusal->error) : 0);
    return plan;
}

// The handle is opened for reading and writing wherever the host and the
// file's attributes allow, whatever this channel's mode (open_decision.h).
// Where a binary open falls back, the refusal that made it fall back is what
// its first write reports. False when a file that was there is gone by the
// open, and the open may make it: the caller starts again from the look.
// `opened` gets what the handle leads to where the host's open saw it.
bool FileChannels::openWithFallback(OpenChannel& ch, const OpenPlan& plan, host::FileStatus& opened) {
    const OpenDecision& decision = plan.decision;
    host::FileHandle handle = host::noFile;
    if (decision.create) {
        if (const int error =
                host::createFile(plan.path, host::Access::readWrite, handle, decision.links, decision.use, &opened))
            failHost(error, HostOperation::create, ch.number);
        ch.file.own(handle, host::Access::readWrite);
        ch.created = true;
        return true;
    }
    int error = 0;
    bool fellBack = false;
    for (const host::Access access : decision.tries) {
        error = host::openExisting(plan.path, access, handle, decision.links, decision.use, &opened);
        if (error == 0) {
            ch.file.own(handle, access);
            break;
        }
        if (!asksForLess(host::errorKind(error))) break;
        if (ch.mode == FileMode::binary && !fellBack) {
            ch.binary.writeRefusal = failureForHostError(error, HostOperation::open);
            ch.binary.writeRefusalError = error;
            fellBack = true;
        }
    }
    if (error && decision.mayCreate && host::errorKind(error) == host::ErrorKind::missing) return false;
    if (error) {
        const host::ErrorKind kind = host::errorKind(error);
        if (const std::optional<Failure> failure = refusalAfterTries(ch.mode, kind)) fail(*failure, ch.number, error);
        // A FIFO put in the file's place since the check, without a reader.
        host::FileStatus now;
        if (kind == host::ErrorKind::notReady && host::pathStatus(plan.path, now) == 0 && now.fifo)
            fail(Failure::pathFileAccessError, ch.number);
        failHost(error, HostOperation::open, ch.number);
    }
    // What this channel may do with it.
    if (ch.file.access() != host::Access::readWrite) ch.access = ch.file.access();
    return true;
}

// The channel holds a lock that matches its access from now until it is
// closed: shared for reading, exclusive for writing, taken without waiting,
// on the file's shared handle. Another program's conflicting lock is
// "Permission denied", except that binary mode then falls back to reading
// behind a shared lock and refuses its first write instead.
void FileChannels::holdLock(OpenChannel& ch) {
    const FileChannel number = ch.number;
    const bool exclusive = ch.access != host::Access::read;
    auto isBusy = [](int error) { return error != 0 && host::errorKind(error) == host::ErrorKind::busy; };
    auto refuse = [&](const FileLocks::Outcome& outcome) {
        const host::ErrorKind kind = host::errorKind(outcome.error);
        // A lock given up and not got back: the run would go on with the
        // file unguarded.
        if (outcome.lockLost || kind == host::ErrorKind::busy || kind == host::ErrorKind::badHandle)
            fail(Failure::permissionDenied, number, codeFor(host::ErrorKind::busy));
        failHost(outcome.error, HostOperation::open, number);
    };
    FileLocks::Outcome outcome = locks_->strengthen(*ch.file.shared(), exclusive);
    if (outcome.error == 0) return;
    if (!outcome.lockLost && isBusy(outcome.error) && exclusive && ch.mode == FileMode::binary) {
        const FileLocks::Outcome shared = locks_->strengthen(*ch.file.shared(), false);
        if (shared.error == 0) {
            ch.access = host::Access::read;
            ch.binary.writeRefusal = Failure::permissionDenied;
            ch.binary.writeRefusalError = codeFor(host::ErrorKind::busy);
            return;
        }
        outcome = shared;
    }
    refuse(outcome);
}

void FileChannels::open(FileChannel number, std::string_view name, FileMode mode, Creation creation,
                        std::string_view spelling) {
    for (int attempt = 0; attempt < reopenLimit; ++attempt)
        if (openOnce(number, name, mode, creation, spelling)) return;
    fail(Failure::permissionDenied, number, codeFor(host::ErrorKind::busy));
}

// One try: false when the name no longer led to the file by the time the
// channel held it, and nothing was kept.
bool FileChannels::openOnce(FileChannel number, std::string_view name, FileMode mode, Creation creation,
                            std::string_view spelling) {
    const OpenPlan plan = checkOpen(number, name, mode, creation, spelling);
    auto ch = std::make_unique<OpenChannel>(number, mode, *locks_, writers_);
    ch->access = plan.decision.access;
    // A file the run holds already, where its own handle would refuse a
    // second one: the channel joins the held handle without an open.
    FileLocks::SharedFile* held = plan.facts.exists && plan.facts.regular && host::ownHandleRefusesReopen()
                                      ? locks_->find(plan.device, plan.id)
                                      : nullptr;
    host::FileStatus status;  // what the handle leads to, when the open saw it
    if (held) {
        if (const int error = ch->file.join(*held)) failHost(error, HostOperation::open, number);
    } else if (!openWithFallback(*ch, plan, status)) {
        return false;
    }

    if (!status.exists)
        if (const int error = host::handleStatus(ch->file.get(), status))
            fail(failureForHostError(error, HostOperation::open), number, error);
    if (status.directory) fail(Failure::pathFileAccessError, number, codeFor(host::ErrorKind::isDirectory));
    if (status.fifo) fail(Failure::pathFileAccessError, number);
    ch->device = status.device;
    ch->regular = status.regular;
    ch->id = status.id;
    // A channel that may write holds off the run's end from here, before
    // anything is cut, to its close: a kill meanwhile leaves the file whole,
    // old or new.
    if (mode == FileMode::output || (mode == FileMode::binary && ch->access != host::Access::read))
        if (const int error = ch->file.holdEnd()) failHost(error, HostOperation::open, number);
    // A device (/dev/null, a printer) is no record that another run or a
    // node could tear: many may use it at once, as before, each channel on a
    // handle of its own.
    host::FileStatus named;  // a regular file's name, looked up again once it is held
    if (status.regular) {
        // The run's one handle of the file: a second channel of it shares
        // the first one's, and what the channel may do is what both handles
        // allow.
        if (!ch->file.shared()) {
            if (FileLocks::SharedFile* shared = locks_->find(status.device, status.id)) {
                if (const int error = ch->file.join(*shared)) failHost(error, HostOperation::open, number);
            } else {
                ch->file.share(status.device, status.id);
            }
        }
        if (ch->file.shared()->access == host::Access::read && ch->access != host::Access::read) {
            ch->access = host::Access::read;
            ch->binary.writeRefusal = Failure::pathFileAccessError;
            ch->binary.writeRefusalError = codeFor(host::ErrorKind::accessDenied);
        }
        holdLock(*ch);
        // Held now, the file can no longer be taken away by another run
        // (each removes a file only while it holds it locked). Until the
        // lock, it could have been: a file that lost its name meanwhile is
        // let go, and the open starts again from its look.
        if (const int error = host::pathStatus(plan.path, named)) failHost(error, HostOperation::open, number);
        if (!named.exists || named.device != status.device || named.id != status.id)
            return false;  // nothing was written through it: let go with the channel
    }
    // Devices (a printer, /dev/null) have no length to cut.
    if (mode == FileMode::output && plan.facts.exists && status.regular)
        if (const int error = host::truncateFile(ch->file.get()))
            fail(failureForHostError(error, HostOperation::write), number, error);
    if (mode == FileMode::append) {
        // A regular file's channel keeps its own position, from its length
        // as the look after the lock saw it (the very file, held); a
        // device's is the handle's.
        if (status.regular) ch->text.offset = static_cast<std::int64_t>(named.size);
        else if (const int error = host::seekToEnd(ch->file.get()))
            fail(failureForHostError(error, HostOperation::read), number, error);
    }
    ch->path = plan.path;
    table_[static_cast<std::size_t>(number)] = std::move(ch);
    return true;
}

}  // namespace marvane
