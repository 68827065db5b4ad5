// The process on its host: its standard descriptors, its environment, its
// signals, and running a program while it waits.
// Implemented by host_process-posix.cpp.
#pragma once

#include <string>
#include <vector>

namespace marvane::host {

// What the process found when it started, for the program it runs later.
struct ProcessStart {
    bool pipeSignalWasDefault = false;      // the BBS gets SIGPIPE's default back
    bool fileSizeSignalWasDefault = false;  // ... and SIGXFSZ's
};

// Start-up, once, before anything else: a standard descriptor left closed
// becomes the null device (else the first file opened would take its
// number), a reader of standard output that goes away no longer kills the
// process, nor does a write past the file-size limit (it fails, EFBIG), and
// the locale's character set is taken from the environment.
ProcessStart startProcess();

// A copy of the environment block, "NAME=value" entries in their order.
std::vector<std::string> environmentBlock();

// Starts `program` with `arguments` (argv[1..]) as system(3) would and
// waits for it: the child with default signal dispositions and an empty mask
// in this process's group, SIGINT and SIGQUIT ignored here while it runs.
// The child's own exit status is not looked at. Returns 0, or the host's
// error when the program could not be started.
int runAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const ProcessStart& start);

}  // namespace marvane::host
