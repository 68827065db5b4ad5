#include "platform/host_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "terminfo-posix.h"
#include "text/escape_sequences.h"

namespace marvane::host {

namespace {

// Everything here is read by signal handlers, so it is plain data.
termios saved;  // the settings found at start
termios raw;    // the run's raw mode
volatile sig_atomic_t haveSaved = 0;
volatile sig_atomic_t rawInForce = 0;          // cleared for good by restoreTerminal()
volatile sig_atomic_t drawnWithEscapes = 0;    // colours/region need a reset
volatile sig_atomic_t continuedSinceStop = 0;  // set by SIGCONT's handler
int refusal = 0;                               // why raw mode could not be entered
// What takeOver set up, for resume().
bool tookRaw = false;
bool tookEscapes = false;

using screen::regionSequence;
using screen::resetSequence;

char colourSequence[32];
volatile sig_atomic_t colourLength = 0;

// Straight to standard output; writeOutput does no more than write() and
// poll(), so a signal handler may use it.
void writeOut(const char* data, std::size_t size) { writeOutput(STDOUT_FILENO, std::string_view(data, size)); }

// Async-signal-safe: only tcsetattr and write. A restore that a signal
// interrupts is done again: the terminal must not stay raw.
void putBackNow() {
    const int savedErrno = errno;
    if (rawInForce && haveSaved)
        while (tcsetattr(0, TCSADRAIN, &saved) != 0 && errno == EINTR) {
        }
    if (drawnWithEscapes) writeOut(resetSequence, sizeof resetSequence - 1);
    errno = savedErrno;
}

void takeRawAgain() {
    const int savedErrno = errno;
    if (rawInForce && haveSaved) tcsetattr(0, TCSADRAIN, &raw);
    if (drawnWithEscapes) {
        writeOut(regionSequence, sizeof regionSequence - 1);
        const sig_atomic_t length = colourLength;
        if (length > 0) writeOut(colourSequence, static_cast<std::size_t>(length));
    }
    errno = savedErrno;
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

// A signal that was ignored when the run began (nohup, a background job)
// stays ignored.
void installUnlessIgnored(int sig, void (*handler)(int)) {
    struct sigaction old {};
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
    if (rawInForce || drawnWithEscapes) putBackNow();
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
}

void onStop(int sig) {
    if (rawInForce || drawnWithEscapes) putBackNow();
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    continuedSinceStop = 0;
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);  // stops here until SIGCONT, whose handler takes raw mode again
    // In an orphaned process group (the leader of its own session, as exec
    // in a login shell or a tmux window makes it) the kernel discards the
    // stop: the run goes on at once, and must not go on cooked.
    if (!continuedSinceStop && (rawInForce || drawnWithEscapes)) takeRawAgain();
    install(sig, onStop);
}

void onContinue(int) {
    continuedSinceStop = 1;
    if (rawInForce || drawnWithEscapes) takeRawAgain();
}

void restoreAtExit() { restoreTerminal(); }

volatile sig_atomic_t resized = 0;

void onResize(int) { resized = 1; }

}  // namespace

TerminalKinds detectTerminal() {
    TerminalKinds kinds;
    kinds.inputIsTerminal = isatty(0) == 1;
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
    if (kinds.inputIsTerminal && tcgetattr(0, &saved) == 0) {
        raw = saved;
        raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
        raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_oflag |= OPOST | ONLCR;
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        haveSaved = 1;
        // TCSADRAIN, not TCSAFLUSH: keys typed before the start stay, a
        // Ctrl-C among them included.
        int rc;
        while ((rc = tcsetattr(0, TCSADRAIN, &raw)) != 0 && errno == EINTR) {
        }
        // A run in cooked mode would echo the keys and take Ctrl-C as the
        // terminal's signal: it stops before drawing anything, and nothing
        // here has changed the terminal. (tcsetattr may apply part of the
        // settings and still fail: put back what was found.)
        if (rc != 0) {
            refusal = errno;
            tcsetattr(0, TCSANOW, &saved);
            haveSaved = 0;
            return;
        }
        rawInForce = 1;
    }
    drawnWithEscapes = kinds.escapes ? 1 : 0;
    tookRaw = rawInForce != 0;
    tookEscapes = drawnWithEscapes != 0;
    if (!rawInForce && !drawnWithEscapes) return;
    // Ctrl-C is a key in raw mode, yet another process can still send SIGINT
    // or SIGQUIT, and with keys from a pipe the terminal's own Ctrl-C does.
    for (const int sig : endingSignals) installUnlessIgnored(sig, onEnd);
    // The real-time signals end a process too.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installUnlessIgnored(sig, onEnd);
    installUnlessIgnored(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    if (drawnWithEscapes) installUnlessIgnored(SIGWINCH, onResize);
    std::atexit(restoreAtExit);
}

int rawModeRefusal() { return refusal; }

void restoreTerminal() {
    // Block the handlers so that a signal does not see half a restore.
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    putBackNow();
    rawInForce = 0;
    drawnWithEscapes = 0;
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

void resumeTerminal() {
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    rawInForce = tookRaw ? 1 : 0;
    drawnWithEscapes = tookEscapes ? 1 : 0;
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
    const bool was = resized != 0;
    resized = 0;
    return was;
}

void waitForKey(FileHandle in) {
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
    sigset_t resize, open;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, &open);
    for (;;) {
        if (resized) {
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

int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got) { return readNext(in, data, size, got); }

void discardTypedAhead(FileHandle in) { tcflush(static_cast<int>(in), TCIFLUSH); }

// A terminal or a reader that has gone away has nowhere to report to. A
// terminal or pipe that another program left non-blocking (the open file
// is shared with it) says EAGAIN when full: wait until it drains, as a
// blocking one would, so that no byte of the screen is lost.
void writeOutput(FileHandle out, std::string_view bytes) {
    const int fd = static_cast<int>(out);
    const int savedErrno = errno;
    const char* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        const ssize_t done = ::write(fd, data, size);
        if (done > 0) {
            data += done;
            size -= static_cast<std::size_t>(done);
        } else if (done < 0 && errno == EINTR) {
            continue;
        } else if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, -1) < 0 && errno != EINTR) break;
        } else {
            break;
        }
    }
    errno = savedErrno;
}

void noteColours(std::string_view sgr) {
    colourLength = 0;
    const std::size_t length = sgr.size() < sizeof colourSequence ? sgr.size() : sizeof colourSequence;
    std::memcpy(colourSequence, sgr.data(), length);
    colourLength = static_cast<sig_atomic_t>(length);
}

}  // namespace marvane::host
