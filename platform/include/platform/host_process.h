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

// The command tail: what followed the program's name on its command line.
// POSIX has only the arguments, which are joined by single spaces as ssh
// joins a remote command; Windows hands over the line itself.
std::string commandTail(int argc, char** argv);

// The host's command interpreter: the program that runs the command when
// COMSPEC is unset, and the switch that hands it one command.
struct Interpreter {
    std::string program;
    std::string commandSwitch;
};
Interpreter defaultInterpreter();

// A copy of the environment block, "NAME=value" entries in their order. A
// host whose names have no letter case gives them upper-cased.
std::vector<std::string> environmentBlock();

// Starts `program` with `arguments` (argv[1..]) as system(3) would and
// waits for it: the child with default signal dispositions and an empty mask
// in this process's group, SIGINT and SIGQUIT ignored here while it runs.
// The child's own exit status is not looked at. On Windows the arguments
// are joined by blanks after the quoted program name, as the command line
// the interpreter parses itself. Returns 0, or the host's
// error when the program could not be started.
int runAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const ProcessStart& start);

}  // namespace marvane::host
