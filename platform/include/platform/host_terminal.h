// The host terminal: what the standard streams are, the terminal taken over
// for the whole run and put back as it was found on every way out, and the
// console's byte transfers.
//
// Taking over turns off echo, line input and the break key's signal, so
// Ctrl-C arrives as byte 3 (the DOS "Ctrl-C checking off"), while a line
// end on output still starts a new row. On POSIX that is raw mode of a
// terminal standard input (termios, output post-processing left on); on
// Windows it is the console's modes (no line input, echo or processed
// input; virtual-terminal output where the console takes it, else the
// console API draws the same stream), and a Ctrl-C or Ctrl-Break that comes
// as a console control event is the same byte 3 at a prompt.
//
// restoreTerminal() puts back what was found: at every end of a run, at exit
// (atexit) and before the BBS starts; and when the process is ended from
// outside: on POSIX by a catchable signal whose default action ends it
// (SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGUSR1, SIGALRM, ...:
// the process then ends by that signal; one ignored at start stays ignored),
// and around SIGTSTP/SIGCONT; on Windows by the console control handler
// when the console is closed, at a log-off or shutdown, and at Ctrl-C with
// keys from a file (the process then ends the default way). Colours and the
// scrolling region are reset with them; the text on the screen stays. The
// restore is safe where it runs: in a signal handler (tcsetattr and write
// only), on the control handler's own thread (it shares the writer's lock,
// and nothing is drawn after it).
//
// A refusal is the host's own code (errno, GetLastError()); host_errors.h
// sorts them into kinds. Each host has its file: host_terminal-posix.cpp
// (and host_screen-posix.cpp, the drawing), host_terminal-win32.cpp.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/host_files.h"
#include "text/screen.h"

namespace marvane::host {

// The standard streams. On Windows a standard error that is a duplicate of
// standard output's handle (2>&1) is given as standard output's own handle,
// so that comparing the two finds one stream.
FileHandle standardInput();
FileHandle standardOutput();
FileHandle standardError();

struct TerminalKinds {
    bool inputIsTerminal = false;
    // Standard input is a regular file (POSIX): reading it waits on nobody.
    bool inputIsFile = false;
    bool outputIsTerminal = false;
    // Output is a terminal and TERM is set and not "dumb", and its terminfo
    // entry, where there is one, has cursor addressing of the ESC [ ... H
    // form (a VT52's has not); on Windows, output is a console (TERM plays
    // no part).
    bool escapes = false;
    // The terminal's erases leave its default colours, not the current
    // background (terminfo without "bce": GNU screen, tmux, vt100).
    bool eraseWithBlanks = false;
};

// Looks at the standard streams and TERM (startProcess first).
TerminalKinds detectTerminal();

// Saves what the terminal or console has now, takes it over as above and
// arranges the restores (signal handlers or the control handler's state,
// and the atexit restore). Called once.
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

// Takes the terminal back as the run had it (its modes, the scrolling
// region, the colours) after a restoreTerminal() for a program that then
// could not be started, so that the stop that follows reads its key
// unechoed.
void resumeTerminal();

// After a program the run started has ended (the BBS): puts the settings
// found at start back, so that one which left the terminal raw does not
// leave it so for the shell. POSIX: only while the run's process group is
// the terminal's foreground group, so that a run in the background never
// takes the terminal. Windows: the console modes found at start.
void putBackFoundSettings();

// The console tells the terminal its current SGR colour sequence, so that a
// run taken back (resumeTerminal, or after Ctrl-Z on POSIX) draws in the
// right colours again: POSIX's signal handler writes it as it is. The
// Windows console keeps the colours it was last drawn in itself, and needs
// no note.
void noteColours(std::string_view sgr);

// The console tells the terminal the last row of the text area's scrolling
// region it set (24, or the terminal's rows where it has fewer), so that a
// run taken back sets that region again, not one the terminal lacks rows
// for. The Windows console keeps the region it was last drawn with itself.
void noteRegion(int bottom);

// The size of the terminal `out` now: TIOCGWINSZ on POSIX, the console's
// window on Windows; zeros when it cannot be told.
struct TerminalSize {
    int rows = 0;
    int columns = 0;
};
TerminalSize terminalSize(FileHandle out);

// Whether the terminal's size changed since the last call (SIGWINCH on
// POSIX, caught from takeOverTerminal on when output is drawn with escapes;
// waitForInput then returns early, not ready). Never on Windows.
bool takeResize();

// Whether `stream` is a terminal (a console on Windows).
bool isTerminal(FileHandle stream);

// The stop's key wait: a short pause, typed-ahead keys discarded, one key
// read (a whole escape sequence counts as one). A failed read or the end of
// the input just returns.
void waitForKey(FileHandle in);

// Waits until `in` has bytes or has ended, at most `timeoutMs` (-1: no
// limit); `ready` false when the time ran out. An interrupted wait goes on;
// any other failure is returned. On Windows a console's wait also ends at a
// Ctrl-C or Ctrl-Break event, and a stream that is no console is ready at
// once (its read waits).
[[nodiscard]] int waitForInput(FileHandle in, int timeoutMs, bool& ready);

// Reads what `in` has, up to `size` bytes; `got` 0 at its end. A stream
// that another program left non-blocking and that has no bytes yet returns
// the code of ErrorKind::busy (host_errors.h) to the caller. A console's
// read gives the keys as the bytes a terminal sends (UTF-8, the editing
// keys as VT sequences).
[[nodiscard]] int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got);

// Throws away keys typed ahead on a terminal.
void discardTypedAhead(FileHandle in);

// Writes all of `bytes`, text with LF line ends, to `out`; what cannot go (a
// reader that went away) is dropped, since console output does not fail. On
// Windows the console of standard output draws the text at the screen's
// cursor, as drawScreen would; another console (standard error with
// standard output elsewhere) gets the text where its cursor is, with CR LF
// line ends; a file or pipe gets the text with CR LF line ends. On POSIX a
// standard output that is no terminal (once the terminal is taken over)
// holds the bytes until the program next waits on something outside
// itself: a read of or wait for input (but for a read of a regular file,
// which waits on nobody), a name looked up on the disk, a program started,
// the terminal put back, a write to another stream, the exit. So a screen
// drawn piece by piece is one write, and nothing is held while the run
// waits. An ending signal that stops the run meanwhile finds nothing lost:
// what is held goes out before the run dies of it.
void writeOutput(FileHandle out, std::string_view bytes);

// Draws one change of the screen on the terminal `out` (the one detected
// as taking escapes), with one write, as writeOutput drops what cannot go.
// POSIX: the frame's escape sequences. Windows, on the console of standard
// output: the same sequences in the form wine's console shows alike, in
// virtual-terminal mode, else the console API's calls for each event, the
// colours as character attributes; on any other stream, the frame's plain
// text.
void drawScreen(FileHandle out, const screen::Frame& frame);

}  // namespace marvane::host
