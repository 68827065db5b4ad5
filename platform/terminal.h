// The host terminal: what standard input and output are, raw mode for the
// whole run, and putting the found settings back on every way out.
//
// Raw mode turns off echo, the line discipline and signal keys, so Ctrl-C
// arrives as byte 3 (the DOS "Ctrl-C checking off"); output post-processing
// stays on, so "\n" still starts a new line. The settings found at start are
// restored by restore(): at a normal end, a fatal stop, a break, at exit
// (atexit), on SIGTERM and SIGHUP (which then end the process as the signal
// would), around SIGTSTP/SIGCONT, and before the BBS starts. Colours and the
// scrolling region are reset with them; the text on the screen stays.
#pragma once

#include <string_view>

namespace marvane::terminal {

struct Kinds {
    bool inputIsTerminal = false;
    bool outputIsTerminal = false;
    bool escapes = false;  // output is a terminal and TERM is set and not "dumb"
    bool utf8 = false;     // the locale's character set is UTF-8
};

// Looks at descriptors 0 and 1, TERM and the locale (call setlocale first).
Kinds detect();

// Saves the settings of a terminal standard input, enters raw mode and
// installs the handlers and the atexit restore. Called once.
void takeOver(const Kinds& kinds);

// Puts the saved settings back and resets colours and the scrolling region
// (the text on the screen stays). For good: a later SIGCONT does not take raw
// mode again. Harmless when called twice.
void restore();

// Takes the terminal back as the run had it (raw mode, the scrolling region,
// the colours) after a restore() for a program that then could not be
// started, so that the fatal stop that follows waits for its key unechoed.
void resume();

// True when neither standard input nor standard output is redirected.
bool bothAreConsole();

// The fatal stop's wait: a short pause, typed-ahead keys discarded, one key
// read without echo. A failed read or the end of input just returns.
void waitForKey();

// The console tells the terminal its current SGR colour sequence, so that a
// run continued after Ctrl-Z draws in the right colours again.
void noteColours(std::string_view sgr);

}  // namespace marvane::terminal
