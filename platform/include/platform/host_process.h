// The process on its host: its standard streams, its environment, what it
// found at start, and running the BBS command through the host's command
// interpreter while it waits.
//
// Every host implements all of it (host_process-<host>.cpp, chosen by the
// build). What differs between hosts is said at each call: POSIX starts a
// POSIX shell with "-c" and restores the signal dispositions it found;
// Windows starts cmd.exe with "/S /C" and reports GetLastError() codes where
// POSIX reports errno values. Nothing here writes to the terminal or throws:
// a refusal comes back as the host's code (see host_errors.h), for the DOS
// machine to turn into its failure, which climbs to the run's end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvane::host {

// Start-up, once, before anything else: a standard stream left closed
// becomes the null device (else the first file opened would take its
// number). POSIX: a reader of standard output that goes away no longer
// kills the process, nor does a write past the file-size limit (it fails,
// EFBIG); SIGCHLD is at its default for the run (inherited as ignored, the
// wait for the BBS would find no child); the dispositions found are kept
// here, so that the BBS gets SIGPIPE and SIGXFSZ as they were found (and
// SIGCHLD at its default, as system(3) gives it); the locale's
// character set is taken from the environment. A disposition that cannot be
// set (sigaction fails only on an invalid argument) stays as found and is
// not restored. Windows: the console control handler is installed.
void startProcess();

// The command tail: what followed the program's name on its command line.
// POSIX has only the arguments, which are joined by single spaces as ssh
// joins a remote command; Windows hands over the line itself.
std::string commandTail(int argc, char** argv);

// A copy of the environment block, "NAME=value" entries in their order. A
// host whose names have no letter case (Windows) gives them upper-cased.
std::vector<std::string> environmentBlock();

// The interpreter and what it is given to run one command.
struct Invocation {
    std::string program;  // the interpreter, as it will be started
    // What follows the program's name. POSIX: its arguments, argv[1..].
    // Windows: one text, the rest of its command line after the quoted
    // program name, passed as it stands.
    std::vector<std::string> arguments;
};

// How this host runs `command` (the BBS start command, exactly as typed),
// given COMSPEC's value in the run's environment block: the interpreter is
// that value when the block sets it (empty included), else the host's own. POSIX: /bin/sh, started with
// "-c" and the command as two arguments. Windows: cmd.exe of the system
// directory (GetSystemDirectoryW, never one found on a search path), given
// `/S /C "<command>"`, which keeps the command exactly as typed (a plain /C
// strips the first and last quote of a command holding more than two). An
// empty command starts the interpreter with no arguments, interactively.
Invocation commandInvocation(std::string_view command, std::optional<std::string_view> comspec);

// How a run of the interpreter ended, as far as Marvane cares.
struct RunOutcome {
    // 0 when it ran; else the host's code: it could not be started.
    int startError = 0;
    // 0 when it was waited for to its end; else the host's code for a wait
    // that failed (the BBS may still be running).
    int waitError = 0;
};

// Starts the invocation as system(3) would and waits for it; the child's own
// exit status is not looked at. POSIX: the child in this process's group,
// with an empty signal mask and the dispositions found at start for the
// signals the run changed; SIGINT and SIGQUIT ignored here while it runs.
// A program name without a slash is searched for on PATH. Windows: the
// program is started as the application named (COMSPEC's bare name is
// searched for as the system would), and Ctrl-C and Ctrl-Break are the
// child's while it runs.
RunOutcome runAndWait(const Invocation& invocation);

}  // namespace marvane::host
