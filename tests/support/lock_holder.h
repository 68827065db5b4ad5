// A child process that holds a lock on a file until the holder is destroyed,
// standing for another program sharing the file (locks a process holds
// itself never conflict with its own opens).
#pragma once

#include <sys/types.h>

#include <string>

namespace marvane::testing {

enum class LockKind {
    recordShared,     // fcntl F_RDLCK over the whole file
    recordExclusive,  // fcntl F_WRLCK over the whole file
    flockShared,      // flock LOCK_SH
    flockExclusive,   // flock LOCK_EX
    // flock as an NFS or SMB client makes it: a whole-file lock owned by the
    // open file description (F_OFD_SETLK).
    nfsFlockShared,
    nfsFlockExclusive,
    // A read lease (F_SETLEASE), as Samba's oplocks take: an open for
    // writing that does not wait is refused while it lasts.
    lease,
};

class LockHolder {
public:
    // Returns once the child holds the lock; throws when it could not.
    LockHolder(const std::string& path, LockKind kind);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    pid_t child_ = -1;
    int stop_ = -1;  // closing it tells the child to let go and end
};

const char* lockKindName(LockKind kind);

// Whether another process could take `kind` on the file right now, without
// waiting: the probe of a program that does not wait for locks.
bool othersCanLock(const std::string& path, LockKind kind);

// Another process that reads the whole file under `kind`, waiting for the
// lock as a BBS node reading its record would, from the moment it is made.
class LockedReader {
public:
    LockedReader(const std::string& path, LockKind kind);
    ~LockedReader();
    LockedReader(const LockedReader&) = delete;
    LockedReader& operator=(const LockedReader&) = delete;

    struct Result {
        bool waited = false;  // the lock was not free when the reader asked
        std::string bytes;    // what it read once it held the lock
    };
    // Waits for the reader to finish (at most `seconds`).
    Result result(int seconds = 20);
    // Waits until the reader sleeps, which it does only waiting for its
    // lock (at most `seconds`); false when it never does.
    bool waitsForTheLock(int seconds = 10) const;

private:
    pid_t child_ = -1;
    int from_ = -1;
};

}  // namespace marvane::testing
