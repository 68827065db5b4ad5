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

}  // namespace marvane::testing
