// Runs the real program with standard input and output redirected: the keys
// come from a byte string, the output is captured as it is.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace marvane::testing {

struct RedirectedRun {
    std::string output;   // everything written to standard output
    std::string errors;   // standard error
    int exitStatus = -1;  // exit code, or 128 + signal number
};

struct RunOptions {
    std::string directory;                           // current directory of the run
    std::vector<std::string> arguments;              // after the program name
    std::map<std::string, std::string> environment;  // set (empty value: set empty)
    std::vector<std::string> unset;                  // removed from the environment
    std::string input;                               // standard input bytes
    bool inputClosed = false;                        // standard input is /dev/null-like closed descriptor
    // Standard input is a descriptor that cannot be read: a file opened for
    // writing only (`input` is then not used).
    bool inputUnreadable = false;
    // When set: the largest file the program may write (RLIMIT_FSIZE), with
    // SIGXFSZ ignored, so a write past it fails with EFBIG as on a full disk.
    long long fileSizeLimit = -1;
    // With fileSizeLimit: SIGXFSZ left at its default action instead, as a
    // shell's ulimit -f leaves it, so the program itself must not die of it.
    bool fileSizeSignalDefault = false;
    // When set: the most address space the program may map (RLIMIT_AS), so
    // a large enough allocation fails.
    long long addressSpaceLimit = -1;
    // Signals the program finds ignored when it starts (nohup and the like).
    std::vector<int> ignoredSignals;
    // Signals blocked in the mask the program finds when it starts.
    std::vector<int> blockedSignals;
    // Standard error is the same pipe as standard output (2>&1); `errors`
    // stays empty.
    bool errorsToOutput = false;
    // Run as the unprivileged user nobody, group nogroup, through setpriv
    // (which needs root; see unprivilegedRunner in fault_tools.h).
    bool asNobody = false;
    // A command that runs the program (strace with its options, say): the
    // program and its arguments follow it.
    std::vector<std::string> wrapper;
    // Standard output is a pipe whose reader has gone: every write to it
    // fails (EPIPE, and SIGPIPE unless the program ignores it). `output`
    // stays empty.
    bool outputReaderGone = false;
    int timeoutSeconds = 20;
};

// The program under test: $MARVANE_BINARY, set by the build.
std::string marvaneBinary();

// The command that runs the rest of a command line as nobody:nogroup with
// no supplementary groups.
std::vector<std::string> nobodyPrefix();

RedirectedRun runRedirected(const RunOptions& options);

}  // namespace marvane::testing
