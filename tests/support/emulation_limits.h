// What an emulator that runs a cross-built target's programs (qemu-user)
// cannot do as the target's own kernel would. Each is found by trying the
// behaviour here, never by the target's name, so a native run, on any
// architecture, runs every row. Each returns why a test cannot check it
// here, or "" where it works.
#pragma once

#include <string>

namespace marvane::testing {

// posix_spawn reports a program that cannot be started (ENOENT, ETXTBSY)
// as its own failure.
std::string failedStartNotReported();

// A seccomp filter can be installed (the tests use one to make a system
// call fail).
std::string seccompRefused();

// A real-time signal that ends the program (started as MARVANE_BINARY)
// arrives, and is reported, with its own number.
std::string realTimeSignalsRenumbered();

// RLIMIT_AS set before the program starts limits what it can allocate.
std::string addressSpaceLimitNotBinding();

}  // namespace marvane::testing
