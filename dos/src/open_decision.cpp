#include "open_decision.h"

#include <algorithm>

namespace marvane {

namespace {

host::Access modeAccess(FileMode mode) {
    switch (mode) {
    case FileMode::input: return host::Access::read;
    case FileMode::output: return host::Access::write;
    case FileMode::append:
    case FileMode::binary: return host::Access::readWrite;
    }
    return host::Access::read;
}

OpenDecision refused(Failure failure, std::optional<host::ErrorKind> error = std::nullopt) {
    OpenDecision decision;
    decision.refusal = OpenRefusal{failure, error};
    return decision;
}

}  // namespace

OpenDecision decideOpen(FileMode mode, Creation creation, const FileFacts& facts) {
    using host::Access;
    using host::ErrorKind;
    OpenDecision decision;
    decision.access = modeAccess(mode);
    decision.links = mode == FileMode::input ? host::Links::followed : host::Links::trusted;
    if (!facts.exists) {
        if (mode == FileMode::input || creation == Creation::refused)
            return refused(Failure::fileNotFound, ErrorKind::missing);
        decision.create = true;
        decision.mayCreate = true;
        decision.use = decision.access == Access::read ? host::Use::reading : host::Use::writing;
        return decision;
    }
    if (facts.directory) return refused(Failure::pathFileAccessError, ErrorKind::isDirectory);
    // A FIFO is no file: its reads and writes would wait on another program.
    if (facts.fifo) return refused(Failure::pathFileAccessError);
    decision.mayCreate = mode != FileMode::input && creation == Creation::allowed;
    const bool writesFile = mode == FileMode::output || mode == FileMode::append;
    if (writesFile && facts.openOnAChannel) return refused(Failure::fileAlreadyOpen);
    if (facts.readOnly) {
        if (writesFile) return refused(Failure::pathFileAccessError, ErrorKind::accessDenied);
        if (mode == FileMode::binary) decision.access = Access::read;
    }
    decision.use = decision.access == Access::read ? host::Use::reading : host::Use::writing;

    std::vector<Access>& tries = decision.tries;
    if (facts.regular && !facts.readOnly) tries.push_back(Access::readWrite);
    switch (mode) {
    case FileMode::input: tries.push_back(Access::read); break;
    case FileMode::output: tries.push_back(Access::write); break;
    case FileMode::append: tries.push_back(Access::readWrite); break;
    case FileMode::binary:
        if (!facts.readOnly) tries.insert(tries.end(), {Access::readWrite, Access::write});
        tries.push_back(Access::read);
        break;
    }
    tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
    return decision;
}

bool asksForLess(host::ErrorKind kind) {
    using host::ErrorKind;
    switch (kind) {
    case ErrorKind::accessDenied:
    case ErrorKind::writeProtected:
    case ErrorKind::programBusy:
    case ErrorKind::busy: return true;
    default: return false;
    }
}

std::optional<Failure> refusalAfterTries(FileMode mode, host::ErrorKind kind) {
    if (kind == host::ErrorKind::busy) return Failure::permissionDenied;
    if (mode == FileMode::append && asksForLess(kind) && kind != host::ErrorKind::writeProtected)
        return Failure::pathFileAccessError;
    return std::nullopt;
}

}  // namespace marvane
