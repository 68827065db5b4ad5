#include "platform/host_terminal.h"

#include "held_output-posix.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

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

// Save the cursor, reset the scrolling region (which homes the cursor), put
// the cursor back, reset the colours.
constexpr char resetSequence[] = "\0337\033[r\0338\033[0m";
// After a stop: the scrolling region again, without moving the cursor.
constexpr char regionSequence[] = "\0337\033[1;24r\0338";

char colourSequence[32];
volatile sig_atomic_t colourLength = 0;

// Output for a standard output that is no terminal, held until
// writeHeldOutput (held_output-posix.h). Plain data: no destructor runs
// before the exit's write-out. A terminal's output is never held, so the
// signal handlers, which draw only on a terminal, never meet it.
bool holdingOutput = false;
bool inputIsFile = false;  // so a read of standard input need not write it out
char held[8192];
std::size_t heldLength = 0;

// A terminal or a reader that has gone away has nowhere to report to. A
// terminal or pipe that another program left non-blocking (the open file
// is shared with it) says EAGAIN when full: wait until it drains, as a
// blocking one would, so that no byte of the screen is lost. Only write()
// and poll(), so a signal handler may use it.
void writeAll(int fd, const char* data, std::size_t size) {
    const int savedErrno = errno;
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

// Straight to standard output, for the signal handlers.
void writeOut(const char* data, std::size_t size) { writeAll(STDOUT_FILENO, data, size); }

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

void writeHeldAtExit() { writeHeldOutput(); }

bool isUtf8(const char* codeset) {
    std::string name;
    for (const char* p = codeset; p && *p; ++p)
        if (*p != '-' && *p != '_') name += static_cast<char>(*p | 0x20);
    return name == "utf8";
}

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
    kinds.utf8 = isUtf8(nl_langinfo(CODESET));
    return kinds;
}

void takeOverTerminal(const TerminalKinds& kinds) {
    inputIsFile = kinds.inputIsFile;
    if (!kinds.outputIsTerminal) {
        holdingOutput = true;
        std::atexit(writeHeldAtExit);
    }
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
    std::atexit(restoreAtExit);
}

int rawModeRefusal() { return refusal; }

void restoreTerminal() {
    writeHeldOutput();
    // Nothing taken over, or all put back already: only this function clears
    // the flags and no handler sets them, so there is nothing to guard.
    if (!rawInForce && !drawnWithEscapes) return;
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
    writeHeldOutput();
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
    writeHeldOutput();
    for (;;) {
        pollfd p{static_cast<int>(in), POLLIN, 0};
        const int n = poll(&p, 1, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        ready = n > 0;
        return n < 0 ? errno : 0;
    }
}

int readInput(FileHandle in, char* data, std::size_t size, std::size_t& got) {
    if (!(inputIsFile && in == STDIN_FILENO)) writeHeldOutput();
    return readNext(in, data, size, got);
}

void discardTypedAhead(FileHandle in) {
    writeHeldOutput();
    tcflush(static_cast<int>(in), TCIFLUSH);
}

// Standard output that is no terminal collects a screen here; what does
// not fit goes out at once, after what was held.
void writeOutput(FileHandle out, std::string_view bytes) {
    const int fd = static_cast<int>(out);
    if (holdingOutput && fd == STDOUT_FILENO && bytes.size() <= sizeof held - heldLength) {
        std::memcpy(held + heldLength, bytes.data(), bytes.size());
        heldLength += bytes.size();
        return;
    }
    writeHeldOutput();
    if (holdingOutput && fd == STDOUT_FILENO && bytes.size() <= sizeof held) {
        std::memcpy(held, bytes.data(), bytes.size());
        heldLength = bytes.size();
        return;
    }
    writeAll(fd, bytes.data(), bytes.size());
}

void writeHeldOutput() {
    if (heldLength == 0) return;
    const std::size_t length = heldLength;
    heldLength = 0;
    writeAll(STDOUT_FILENO, held, length);
}

void noteColours(std::string_view sgr) {
    colourLength = 0;
    const std::size_t length = sgr.size() < sizeof colourSequence ? sgr.size() : sizeof colourSequence;
    std::memcpy(colourSequence, sgr.data(), length);
    colourLength = static_cast<sig_atomic_t>(length);
}

}  // namespace marvane::host
