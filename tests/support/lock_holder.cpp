/*
 * Forks children that lock a file in the place of another program, and talks to them through pipes
 * or their exit status. A holder's child sends one byte once its lock is settled, then blocks
 * until the parent closes the stop pipe. The probe's child tries once and answers by its exit
 * code, and the reader's child sends a flag byte followed by the file's bytes. The locks belong to
 * the children, so ending and reaping a child is what releases them.
 */
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace marvane::testing {

namespace {

// With `wait` false a conflicting lock gives false at once instead of blocking.
bool takeLock(int fd, LockKind kind, bool wait = true) {
    switch (kind) {
    case LockKind::recordShared:
    case LockKind::recordExclusive: {
        // Zeroed start and length mean from the first byte to the end of the file, however far it
        // grows.
        struct flock lock{};
        lock.l_type = kind == LockKind::recordShared ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &lock) == 0;
    }
    case LockKind::nfsFlockShared:
    case LockKind::nfsFlockExclusive: {
        // The zeroed l_pid matters here: the F_OFD commands reject any other value.
        struct flock lock{};
        lock.l_type = kind == LockKind::nfsFlockShared ? F_RDLCK : F_WRLCK;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
    }
    case LockKind::lease:
        // The break is announced by SIGIO, whose default would end the holder.
        ::signal(SIGIO, SIG_IGN);
        // A lease request has no waiting form, so `wait` plays no part.
        return ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    case LockKind::flockShared: return ::flock(fd, LOCK_SH | (wait ? 0 : LOCK_NB)) == 0;
    case LockKind::flockExclusive: return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0;
    }
    return false;
}

// Standard input, output and error stay open. Passing -1 keeps nothing else, since no descriptor
// has that number.
void closeAllBut(int keep) {
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keep) ::close(fd);
}

}  // namespace

const char* lockKindName(LockKind kind) {
    switch (kind) {
    case LockKind::recordShared: return "fcntl read lock";
    case LockKind::recordExclusive: return "fcntl write lock";
    case LockKind::flockShared: return "flock shared";
    case LockKind::flockExclusive: return "flock exclusive";
    case LockKind::nfsFlockShared: return "flock shared, as an NFS client takes it";
    case LockKind::nfsFlockExclusive: return "flock exclusive, as an NFS client takes it";
    case LockKind::lease: return "read lease";
    }
    return "?";
}

LockHolder::LockHolder(const std::string& path, LockKind kind) {
    // `ready` carries the child's one-byte answer; nothing is ever written to `stop`, whose
    // closing is the signal.
    int ready[2];
    int stop[2];
    // Close-on-exec: a program the test starts while the lock is held would
    // otherwise keep the stop pipe open, and the holder waiting, as long as
    // it or anything it leaves behind lives.
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (::pipe2(stop, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        // Keep nothing of the parent's open: another holder's stop pipe held
        // here would keep that holder's child waiting forever.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != ready[1] && fd != stop[0]) ::close(fd);
        // A read lease needs the holder's own descriptor to be read-only.
        const int fd = ::open(path.c_str(), kind == LockKind::lease ? O_RDONLY : O_RDWR);
        // A failed open answers 'n' without trying the lock. The child then waits on the stop pipe
        // in either case, so it is ended the same way.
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
    // The child waits for a lock someone else holds: at most 10 seconds.
    char ok = 'n';
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Computed anew on each pass, so an interrupted poll does not extend the limit.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd answer{ready[0], POLLIN, 0};
        const int n = ::poll(&answer, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        // The parent has closed its own write end, so a child that dies silently gives end of file
        // here at once, which counts as no answer.
        answered = n > 0 && ::read(ready[0], &ok, 1) == 1;
        break;
    }
    ::close(ready[0]);
    if (!answered || ok != 'y') {
        // A child that has not answered may still be blocked on the lock, where closing the stop
        // pipe cannot reach it; without the kill, waiting for it could hang.
        if (!answered) ::kill(child_, SIGKILL);
        this->~LockHolder();
        throw std::runtime_error(answered ? "the child could not lock " + path
                                          : "the child did not get its lock on " + path + " within 10 seconds");
    }
}

bool othersCanLock(const std::string& path, LockKind kind) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        closeAllBut(-1);
        // A fresh open gives the child its own open file description, so flock and F_OFD locks
        // held through the parent's descriptors conflict with it. The lock it gains ends with its
        // exit.
        const int fd = ::open(path.c_str(), O_RDWR);
        ::_exit(fd >= 0 && takeLock(fd, kind, false) ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Returns right after the fork, without waiting for the lock, so the caller can act while the
// reader is blocked.
LockedReader::LockedReader(const std::string& path, LockKind kind) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
        closeAllBut(pipeFds[1]);
        // Read-only suits the shared kinds and flock; fcntl refuses a write lock on such a
        // descriptor, and the child then exits without sending anything.
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) ::_exit(1);
        // The first try only finds out whether the lock is free; the blocking request follows on
        // 'w'.
        const char waited = takeLock(fd, kind, false) ? 'n' : 'w';
        if (waited == 'w' && !takeLock(fd, kind)) ::_exit(1);
        (void)!::write(pipeFds[1], &waited, 1);
        char buffer[65536];
        ssize_t got;
        // A file larger than the pipe's capacity blocks the child in write, still holding its
        // lock, until result() drains the pipe.
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            if (::write(pipeFds[1], buffer, static_cast<std::size_t>(got)) != got) ::_exit(1);
        ::_exit(got == 0 ? 0 : 1);
    }
    ::close(pipeFds[1]);
    from_ = pipeFds[0];
}

bool LockedReader::waitsForTheLock(int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in("/proc/" + std::to_string(child_) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The program name stands in parentheses and may itself contain ')', so the last one is
        // sought. In "123 (a b) S 1" it is at 8 and the state letter at 10.
        const std::size_t end = stat.rfind(')');
        if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'S') return true;
        ::poll(nullptr, 0, 5);
    }
    return false;
}

LockedReader::Result LockedReader::result(int seconds) {
    Result result;
    std::string all;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (from_ >= 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{from_, POLLIN, 0};
        // Short waits of 100 ms let the loop check its deadline again.
        if (::poll(&ready, 1, 100) <= 0) continue;
        char buffer[65536];
        const ssize_t got = ::read(from_, buffer, sizeof buffer);
        if (got <= 0) break;
        all.append(buffer, static_cast<std::size_t>(got));
    }
    // With no flag byte received, the defaults stand. "wabc" gives waited true and bytes "abc"; an
    // empty file sends the flag alone and gives empty bytes.
    if (!all.empty()) {
        result.waited = all[0] == 'w';
        result.bytes = all.substr(1);
    }
    return result;
}

LockedReader::~LockedReader() {
    if (from_ >= 0) ::close(from_);
    // The reader may still be waiting for its lock, so it is killed before it is reaped.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
}

LockHolder::~LockHolder() {
    // Closing comes before waiting, because the child ends only when its read sees end of file. On
    // return the child is gone and its lock with it.
    if (stop_ >= 0) ::close(stop_);
    stop_ = -1;
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
    child_ = -1;
}

}  // namespace marvane::testing
