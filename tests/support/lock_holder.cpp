#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace marvane::testing {

namespace {

bool takeLock(int fd, LockKind kind) {
    switch (kind) {
    case LockKind::recordShared:
    case LockKind::recordExclusive: {
        struct flock lock {};
        lock.l_type = kind == LockKind::recordShared ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, F_SETLKW, &lock) == 0;
    }
    case LockKind::flockShared: return ::flock(fd, LOCK_SH) == 0;
    case LockKind::flockExclusive: return ::flock(fd, LOCK_EX) == 0;
    }
    return false;
}

}  // namespace

const char* lockKindName(LockKind kind) {
    switch (kind) {
    case LockKind::recordShared: return "fcntl read lock";
    case LockKind::recordExclusive: return "fcntl write lock";
    case LockKind::flockShared: return "flock shared";
    case LockKind::flockExclusive: return "flock exclusive";
    }
    return "?";
}

LockHolder::LockHolder(const std::string& path, LockKind kind) {
    int ready[2];
    int stop[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe failed");
    if (::pipe(stop) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        // Keep nothing of the parent's open: another holder's stop pipe held
        // here would keep that holder's child waiting forever.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1] && fd != stop[0]) ::close(fd);
        const int fd = ::open(path.c_str(), O_RDWR);
        const char ok = fd >= 0 && takeLock(fd, kind) ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        char byte;
        while (::read(stop[0], &byte, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char ok = 'n';
    const bool answered = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!answered || ok != 'y') {
        this->~LockHolder();
        throw std::runtime_error("the child could not lock " + path);
    }
}

LockHolder::~LockHolder() {
    if (stop_ >= 0) ::close(stop_);
    stop_ = -1;
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
    child_ = -1;
}

}  // namespace marvane::testing
