#include "platform/host_terminal.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ending_hold-posix.h"
#include "held_output-posix.h"
#include "platform/host_signals.h"
#include "terminfo-posix.h"
#include "text/escape_sequences.h"

namespace marvane::host {

namespace {

// The run's hold on the terminal, in one place. Signal handlers read it, so
// it is plain data, and what they read while the run changes it is
// volatile sig_atomic_t.
struct TerminalState {
    termios saved{};  // the settings found at start
    termios raw{};    // the run's raw mode
    volatile sig_atomic_t haveSaved = 0;
    volatile sig_atomic_t rawInForce = 0;          // cleared for good by restoreTerminal()
    volatile sig_atomic_t drawnWithEscapes = 0;    // colours/region need a reset
    volatile sig_atomic_t continuedSinceStop = 0;  // set by SIGCONT's handler
    volatile sig_atomic_t resized = 0;             // set by SIGWINCH's handler
    int refusal = 0;                               // why raw mode could not be entered
    // What takeOver set up, for resume().
    bool tookRaw = false;
    bool tookEscapes = false;
    // The colours a stop or continue handler writes back: two copies, and
    // the index of the one in force. noteColours fills the other copy, then
    // switches the index, so a handler never sees a copy that is being
    // written.
    char colourSequences[2][32]{};
    volatile sig_atomic_t colourLengths[2] = {0, 0};
    volatile sig_atomic_t colourInForce = 0;
    bool inputIsFile = false;  // so a read of standard input need not write out held output
    // The last row of the text area's region, as the console set it.
    volatile sig_atomic_t regionBottom = screen::textRows;
};

TerminalState terminal;

using screen::resetSequence;

// Straight to standard output, for the signal handlers: the terminal they
// draw on never holds output.
void writeOut(const char* data, std::size_t size) { writeAll(STDOUT_FILENO, data, size); }

// Async-signal-safe: only tcsetattr and write. A restore that a signal
// interrupts is done again: the terminal must not stay raw.
void putBackNow() {
    const int savedErrno = errno;
    if (terminal.rawInForce && terminal.haveSaved)
        while (tcsetattr(0, TCSADRAIN, &terminal.saved) != 0 && errno == EINTR) {
        }
    if (terminal.drawnWithEscapes) writeOut(resetSequence, sizeof resetSequence - 1);
    errno = savedErrno;
}

// The same for a run that an ending signal stops, which must never wait on
// a terminal that stopped reading: the output still pending is discarded,
// the settings are put back without draining, and the reset is written only
// where there is room for it now. The descriptor's flags stay as they are:
// its open file description is the shell's as well.
void putBackEnding() {
    const int savedErrno = errno;
    writeHeldEnding();
    if (terminal.drawnWithEscapes) tcflush(STDOUT_FILENO, TCOFLUSH);
    if (terminal.rawInForce && terminal.haveSaved)
        while (tcsetattr(0, TCSANOW, &terminal.saved) != 0 && errno == EINTR) {
        }
    if (terminal.drawnWithEscapes) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        int ready;
        while ((ready = poll(&p, 1, 0)) < 0 && errno == EINTR) {
        }
        if (ready > 0 && (p.revents & POLLOUT) != 0) {
            // One write: what does not fit is dropped rather than waited for.
            while (::write(STDOUT_FILENO, resetSequence, sizeof resetSequence - 1) < 0 && errno == EINTR) {
            }
        }
    }
    errno = savedErrno;
}

void takeRawAgain() {
    const int savedErrno = errno;
    if (terminal.rawInForce && terminal.haveSaved) tcsetattr(0, TCSADRAIN, &terminal.raw);
    if (terminal.drawnWithEscapes) {
        char region[screen::longestRegionSequence];
        writeOut(region, screen::regionSequence(terminal.regionBottom, region));
        const sig_atomic_t copy = terminal.colourInForce;
        std::atomic_signal_fence(std::memory_order_acquire);
        const sig_atomic_t length = terminal.colourLengths[copy];
        if (length > 0) writeOut(terminal.colourSequences[copy], static_cast<std::size_t>(length));
    }
    errno = savedErrno;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action{};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// A signal that was ignored when the run began (nohup, a background job)
// stays ignored.
void installUnlessIgnored(int sig, void (*handler)(int)) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
    install(sig, handler);
}

// Every catchable signal whose default action ends the process, the
// faults of the program itself among them: each puts the terminal back, then
// the process dies of it. SIGPIPE and SIGXFSZ are ignored for the run.
constexpr int endingSignals[] = {
    SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT, SIGABRT,   SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
    SIGTRAP,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// Put the terminal back, then die of the signal: raised again with its
// default action, it is delivered as the handler returns (a fault of the
// program's own comes back when the faulting instruction runs again).
void onEnd(int sig) {
    if (terminal.rawInForce || terminal.drawnWithEscapes || outputIsHeld()) putBackEnding();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
}

void onStop(int sig) {
    if (terminal.rawInForce || terminal.drawnWithEscapes) putBackNow();
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    terminal.continuedSinceStop = 0;
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);  // stops here until SIGCONT, whose handler takes raw mode again
    // In an orphaned process group (the leader of its own session, as exec
    // in a login shell or a tmux window makes it) the kernel discards the
    // stop: the run goes on at once, and must not go on cooked.
    if (!terminal.continuedSinceStop && (terminal.rawInForce || terminal.drawnWithEscapes)) takeRawAgain();
    install(sig, onStop);
}

void onContinue(int) {
    terminal.continuedSinceStop = 1;
    if (terminal.rawInForce || terminal.drawnWithEscapes) takeRawAgain();
}

void restoreAtExit() { restoreTerminal(); }

void onResize(int) { terminal.resized = 1; }

}  // namespace

TerminalKinds detectTerminal() {
    TerminalKinds kinds;
    // Only a character device can be a terminal: a file or a pipe needs no
    // further look.
    struct stat in = {};
    const bool device = fstat(0, &in) != 0 || S_ISCHR(in.st_mode);
    kinds.inputIsFile = !device && S_ISREG(in.st_mode);
    kinds.inputIsTerminal = device && isatty(0) == 1;
    kinds.outputIsTerminal = isatty(1) == 1;
    const char* term = std::getenv("TERM");
    kinds.escapes = kinds.outputIsTerminal && term && *term && std::strcmp(term, "dumb") != 0;
    if (kinds.escapes) {
        // A TERM without an entry keeps the ANSI output.
        const posix::TerminalAbilities abilities = posix::terminalAbilities(term);
        kinds.escapes = abilities.ansiCursor;
        kinds.eraseWithBlanks = kinds.escapes && !abilities.backgroundErase;
    }
    return kinds;
}

void takeOverTerminal(const TerminalKinds& kinds) {
    terminal.inputIsFile = kinds.inputIsFile;
    if (!kinds.outputIsTerminal) holdStandardOutput();
    if (kinds.inputIsTerminal && tcgetattr(0, &terminal.saved) == 0) {
        terminal.raw = terminal.saved;
        terminal.raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        terminal.raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        terminal.raw.c_oflag |= OPOST | ONLCR;
        terminal.raw.c_cc[VMIN] = 1;
        terminal.raw.c_cc[VTIME] = 0;
        terminal.haveSaved = 1;
        // TCSADRAIN, not TCSAFLUSH: keys typed before the start stay, a
        // Ctrl-C among them included.
        int rc;
        while ((rc = tcsetattr(0, TCSADRAIN, &terminal.raw)) != 0 && errno == EINTR) {
        }
        // A run in cooked mode would echo the keys and take Ctrl-C as the
        // terminal's signal: it stops before drawing anything, and nothing
        // here has changed the terminal. (tcsetattr may apply part of the
        // settings and still fail: put back what was found.)
        if (rc != 0) {
            terminal.refusal = errno;
            tcsetattr(0, TCSANOW, &terminal.saved);
            terminal.haveSaved = 0;
            return;
        }
        terminal.rawInForce = 1;
    }
    terminal.drawnWithEscapes = kinds.escapes ? 1 : 0;
    terminal.tookRaw = terminal.rawInForce != 0;
    terminal.tookEscapes = terminal.drawnWithEscapes != 0;
    if (!terminal.rawInForce && !terminal.drawnWithEscapes) return;
    // Ctrl-C is a key in raw mode, yet another process can still send SIGINT
    // or SIGQUIT, and with keys from a pipe the terminal's own Ctrl-C does.
    for (const int sig : endingSignals) installUnlessIgnored(sig, onEnd);
    // The real-time signals end a process too (a host without them, as the
    // BSDs and macOS are, has nothing more to catch).
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installUnlessIgnored(sig, onEnd);
#endif
    installUnlessIgnored(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    if (terminal.drawnWithEscapes) installUnlessIgnored(SIGWINCH, onResize);
    noteEndingHandlers();
    std::atexit(restoreAtExit);
}

int rawModeRefusal() { return terminal.refusal; }

void restoreTerminal() {
    writeHeldOutput();
    // Nothing taken over, or all put back already: only this function clears
    // the flags and no handler sets them, so there is nothing to guard.
    if (!terminal.rawInForce && !terminal.drawnWithEscapes) return;
    // Block the handlers so that a signal does not see half a restore.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    putBackNow();
    terminal.rawInForce = 0;
    terminal.drawnWithEscapes = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void resumeTerminal() {
    writeHeldOutput();
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    terminal.rawInForce = terminal.tookRaw ? 1 : 0;
    terminal.drawnWithEscapes = terminal.tookEscapes ? 1 : 0;
    takeRawAgain();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

FileHandle standardInput() { return STDIN_FILENO; }

FileHandle standardOutput() { return STDOUT_FILENO; }

FileHandle standardError() { return STDERR_FILENO; }

bool isTerminal(FileHandle stream) { return isatty(static_cast<int>(stream)) == 1; }

TerminalSize terminalSize(FileHandle out) {
    winsize size{};
    if (ioctl(static_cast<int>(out), TIOCGWINSZ, &size) != 0) return {};
    return {size.ws_row, size.ws_col};
}

bool takeResize() {
    const bool was = terminal.resized != 0;
    terminal.resized = 0;
    return was;
}

void waitForKey(FileHandle in) {
    writeHeldOutput();
    const int fd = static_cast<int>(in);
    timespec pause{0, 300 * 1000 * 1000};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    tcflush(fd, TCIFLUSH);
    // One read takes a whole key, escape sequence included.
    char key[16];
    while (::read(fd, key, sizeof key) < 0 && errno == EINTR) {
    }
}

int waitForInput(FileHandle in, int timeoutMs, bool& ready) {
    // SIGWINCH is let in only while the wait waits (ppoll), so that one that
    // comes just before it still ends it: the caller redraws for the new
    // size, then waits again.
    writeHeldOutput();
    sigset_t resize, open;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &open);
    for (;;) {
        if (terminal.resized) {
            sigprocmask(SIG_SETMASK, &open, nullptr);
            ready = false;
            return 0;
        }
        pollfd p{static_cast<int>(in), POLLIN, 0};
        timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000L * 1000L};
        const int n = ppoll(&p, 1, timeoutMs < 0 ? nullptr : &limit, &open);
        if (n < 0 && errno == EINTR) continue;
        const int error = n < 0 ? errno : 0;
        sigprocmask(SIG_SETMASK, &open, nullptr);
        ready = n > 0;
        return error;
    }
}

int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got) {
    if (!(terminal.inputIsFile && in == STDIN_FILENO)) writeHeldOutput();
    return readNext(in, data, size, got);
}

void discardTypedAhead(FileHandle in) {
    writeHeldOutput();
    tcflush(static_cast<int>(in), TCIFLUSH);
}

void noteColours(std::string_view sgr) {
    const sig_atomic_t next = terminal.colourInForce == 0 ? 1 : 0;
    const std::size_t length =
        sgr.size() < sizeof terminal.colourSequences[0] ? sgr.size() : sizeof terminal.colourSequences[0];
    std::memcpy(terminal.colourSequences[next], sgr.data(), length);
    terminal.colourLengths[next] = static_cast<sig_atomic_t>(length);
    // The copy is whole before a handler can be sent to it.
    std::atomic_signal_fence(std::memory_order_release);
    terminal.colourInForce = next;
}

void noteRegion(int bottom) { terminal.regionBottom = bottom; }

void putBackFoundSettings() {
    // Only while the run's process group owns the terminal: a run in the
    // background never takes it (and tcsetattr would stop it with SIGTTOU).
    if (!terminal.haveSaved || tcgetpgrp(0) != getpgrp()) return;
    while (tcsetattr(0, TCSADRAIN, &terminal.saved) != 0 && errno == EINTR) {
    }
}

}  // namespace marvane::host
