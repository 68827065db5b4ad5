// The host terminal: what standard input and output are, raw mode for the
// whole run, putting the found settings back on every way out, and the
// console's byte transfers.
//
// Raw mode turns off echo, the line discipline and signal keys, so Ctrl-C
// arrives as byte 3 (the DOS "Ctrl-C checking off"); output post-processing
// stays on, so "\n" still starts a new line. The settings found at start are
// restored by restoreTerminal(): at every end of a run, at exit (atexit), on
// every catchable signal whose default action ends the process (SIGTERM,
// SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGUSR1, SIGALRM, ...: the
// process then ends by that signal), around SIGTSTP/SIGCONT, and before the
// BBS starts. Colours and the scrolling region are reset with them; the text
// on the screen stays. A signal that was ignored at start stays ignored.
// The restore goes through tcsetattr and write only, so a signal handler
// may do it.
// Implemented by host_terminal-posix.cpp.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host_files.h"

namespace marvane::host {

// The standard streams.
FileHandle standardInput();
FileHandle standardOutput();
FileHandle standardError();

struct TerminalKinds {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    bool escapes = false;  // output is a terminal and TERM is set and not "dumb"
    bool utf8 = false;     // the locale's character set is UTF-8
};

// Looks at the standard streams, TERM and the locale (startProcess first).
TerminalKinds detectTerminal();

// Saves the settings of a terminal standard input, enters raw mode and
// installs the signal handlers and the atexit restore. Called once.
void takeOverTerminal(const TerminalKinds& kinds);

// Why takeOverTerminal could not enter raw mode on a terminal standard
// input: the host's code, 0 when raw mode is in force or was not asked for.
// The terminal is then as it was found and nothing was installed. POSIX:
// tcsetattr's errno. Windows: always 0 (a console mode that is refused has
// the console API standing in).
int rawModeRefusal();

// Puts the saved settings back and resets colours and the scrolling region.
// For good: a later SIGCONT does not take raw mode again. Harmless when
// called twice, or when nothing was taken over.
void restoreTerminal();

// Takes the terminal back as the run had it (raw mode, the scrolling region,
// the colours) after a restoreTerminal() for a program that then could not
// be started, so that the stop that follows reads its key unechoed.
void resumeTerminal();

// The console tells the terminal its current SGR colour sequence, so that a
// run continued after Ctrl-Z draws in the right colours again.
void noteColours(std::string_view sgr);

// Whether `stream` is a terminal.
bool isTerminal(FileHandle stream);

// The stop's key wait: a short pause, typed-ahead keys discarded, one key
// read (a whole escape sequence counts as one). A failed read or the end of
// the input just returns.
void waitForKey(FileHandle in);

// Waits until `in` has bytes or has ended, at most `timeoutMs` (-1: no
// limit); `ready` false when the time ran out.
int waitForInput(FileHandle in, int timeoutMs, bool& ready);

// Reads what `in` has, up to `size` bytes; `got` 0 at its end. EAGAIN is
// returned to the caller (a non-blocking descriptor without bytes).
int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got);

// Throws away keys typed ahead on a terminal.
void discardTypedAhead(FileHandle in);

// Writes all of `bytes` to `out`; what cannot go (a reader that went away)
// is dropped, since console output does not fail.
void writeOutput(FileHandle out, std::string_view bytes);

}  // namespace marvane::host
