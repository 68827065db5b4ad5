// One run of the DOS machine on its host: the console, the file channels,
// the environment block and the command tail, made once in main and passed
// to each stage, and the few host services that the end of a run needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/console.h"
#include "dos/failure.h"
#include "dos/file_channels.h"

namespace marvane {

// What a run starts from. Tests make one by hand; takeOverHost() takes it
// from the process. Nothing of a particular host: what the host found at
// start for itself (signal dispositions, console modes) stays with the host.
struct RunSetup {
    ConsoleIo io{};
    std::vector<std::string> environment{};  // "NAME=value" entries in order
    std::string commandTail{};
    std::intptr_t errors = 2;  // standard error, where diagnostics go
    // The host could not be taken over (a terminal that refused raw mode):
    // the run's first stop, raised by Machine::checkStart.
    std::optional<RunFailure> refusedStart{};
};

// The command tail as the host hands it over (POSIX: the program's
// arguments joined by single spaces; Windows: the command line after the
// program's name). Takes nothing else from the host, so main may look at it
// before the run starts.
std::string commandTailOf(int argc, char** argv);

// Starts the run on the host, once, first thing in main after a look at the
// command tail: the standard streams kept open, the locale's character set,
// the terminal taken over (raw mode, the handlers that put it back), the
// command tail, and colours unless NO_COLOR is set and not empty. A terminal
// that refuses raw mode is the fatal stop "Device I/O error" in module
// CONSOLE, thrown before anything is drawn, the terminal as it was: the
// caller's endRun raises it (checkStart) as the run's first stop.
RunSetup takeOverHost(int argc, char** argv);

class Machine {
public:
    explicit Machine(RunSetup setup);

    Console console;
    FileChannels files;

    // The value of the first environment entry that begins exactly (letter
    // case included) with `name` and "="; empty optional when there is none.
    std::optional<std::string> environmentValue(std::string_view name) const;

    // Raises the stop that the host's take-over met, if it met one; else
    // does nothing.
    void checkStart() const;

    // What followed the program's name on its command line.
    const std::string& commandTail() const { return setup_.commandTail; }

    // Hands the terminal back as it was before the run, then runs `command`
    // through the host's command interpreter (COMSPEC when the environment
    // sets it, else the host's own; host_process.h says how each host asks
    // it) and waits for it. An interpreter that cannot be started is
    // "Illegal function call" ("Out of memory" when the host says so), and a
    // wait that fails is "Device I/O error", both in module PROCESS, with the
    // terminal taken back for the stop's key wait.
    void runCommand(const std::string& command);

    // For the end of a run. Writes straight to standard output, not through
    // the console's rules.
    void writeDirect(std::string_view text);
    // A stop's report line, once more on standard error for whoever keeps
    // the output (a script, a cron job): only when standard output is not a
    // terminal and standard error is not the same file as standard output.
    void writeDiagnostic(std::string_view line);
    // Neither standard input nor standard output is redirected.
    bool bothAreConsole() const;
    // A short pause, typed-ahead keys discarded, one key read without echo.
    void waitForKey();
    // Puts the terminal back as it was found; harmless twice.
    void restoreTerminal();

private:
    RunSetup setup_;
};

}  // namespace marvane
