#include "platform/host_process.h"

#include "held_output-posix.h"
#include "text/charset.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern char** environ;

namespace marvane::host {

namespace {

// The signals whose dispositions the run changes at start, and what it
// found: a signal found at its default is given back to the BBS at its
// default (posix_spawn can set a default, not an ignore). SIGPIPE and
// SIGXFSZ found ignored stay ignored for it, as the run has them; SIGCHLD
// found ignored reaches it at the run's default.
struct FoundSignal {
    int signal;
    bool changed = false;     // the run set its own disposition
    bool wasDefault = false;  // ... over the default
};
FoundSignal found[] = {{SIGPIPE}, {SIGXFSZ}, {SIGCHLD}};

// The signal mask found at start: the BBS gets it as it was.
sigset_t foundMask;

// A standard descriptor that the caller left closed would otherwise be taken
// by the first file the program opens, and the console would read keys from
// the roster. Such a descriptor becomes /dev/null: input that has ended.
void keepStandardDescriptors() {
    // One look at all three: poll marks a closed descriptor POLLNVAL. Should
    // the poll itself fail, all three count as open.
    pollfd standard[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    while (poll(standard, 3, 0) < 0 && errno == EINTR) {
    }
    for (int fd = 0; fd <= 2; ++fd) {
        if (!(standard[fd].revents & POLLNVAL)) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

void setDisposition(FoundSignal& entry, void (*handler)(int)) {
    struct sigaction action = {}, old = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (sigaction(entry.signal, &action, &old) != 0) return;
    entry.changed = true;
    entry.wasDefault = old.sa_handler == SIG_DFL;
}

}  // namespace

void startProcess() {
    keepStandardDescriptors();
    sigemptyset(&foundMask);
    sigprocmask(SIG_BLOCK, nullptr, &foundMask);
    // Console output does not fail: a reader of standard output that went
    // away must not kill the run halfway (a setup whose names are then never
    // saved); what cannot be written is dropped.
    setDisposition(found[0], SIG_IGN);
    // A write past the file-size limit (ulimit -f) must fail as on a full
    // disk, with EFBIG, not end the run halfway through a copy.
    setDisposition(found[1], SIG_IGN);
    // Inherited as ignored, SIGCHLD makes the kernel reap the BBS itself, and
    // the wait for it would fail with ECHILD once it has run.
    setDisposition(found[2], SIG_DFL);
    // Only the character set matters: it decides whether text goes out as
    // UTF-8. A locale whose name says UTF-8 needs no loading: the C library
    // refuses a locale file whose set is not the one its name says, and
    // falls back to the C locale, which the console takes as UTF-8 too
    // (text/charset.h), so either way the set is UTF-8. The name is the
    // C library's for LC_CTYPE: LC_ALL, LC_CTYPE, LANG, the first that is
    // set and not empty; one with a '/' in it is loaded as the C library
    // would.
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) {
            name = value;
            break;
        }
    if (!name || std::strchr(name, '/') || !text::localeNamesUtf8(name)) std::setlocale(LC_CTYPE, "");
}

std::string commandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

std::vector<std::string> environmentBlock() {
    std::vector<std::string> block;
    for (char** entry = environ; entry && *entry; ++entry) block.emplace_back(*entry);
    return block;
}

Invocation commandInvocation(std::string_view command, std::optional<std::string_view> comspec) {
    Invocation invocation{std::string(comspec.value_or("/bin/sh")), {}};
    if (!command.empty()) invocation.arguments = {"-c", std::string(command)};
    return invocation;
}

RunOutcome runAndWait(const Invocation& invocation) {
    writeHeldOutput();  // before the BBS writes to the same stream
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(invocation.program.c_str()));
    for (const std::string& a : invocation.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // As system(3): ignore SIGINT and SIGQUIT while waiting. SIGCHLD needs no
    // block, as system(3) gives it: the run has no handler of its own for it
    // (it is at its default from the start) and no other thread that could
    // reap the child. The child gets every disposition and the
    // mask as the run found them: a default back only where the run itself
    // ignores what was at its default (a handler of the run's is the
    // default again across exec, and an ignore found at start stays one).
    // These calls fail only on an invalid argument; one that fails all the
    // same is a program that could not be started as promised.
    struct sigaction ignore = {}, oldInt = {}, oldQuit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    bool intSet = false, quitSet = false;
    RunOutcome outcome;
    auto undo = [&] {
        int error = 0;
        if (intSet && sigaction(SIGINT, &oldInt, nullptr) != 0) error = errno;
        if (quitSet && sigaction(SIGQUIT, &oldQuit, nullptr) != 0) error = errno;
        return error;
    };
    if (sigaction(SIGINT, &ignore, &oldInt) != 0) outcome.startError = errno;
    else intSet = true;
    if (!outcome.startError) {
        if (sigaction(SIGQUIT, &ignore, &oldQuit) != 0) outcome.startError = errno;
        else quitSet = true;
    }
    if (outcome.startError) {
        undo();
        return outcome;
    }

    posix_spawnattr_t attr;
    int rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        undo();
        return RunOutcome{rc, 0};
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored here for the wait; the terminal's handlers (or nothing) before
    // it, unless the run found them ignored (a job started with & from a
    // script).
    if (oldInt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (oldQuit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    for (const FoundSignal& entry : found)
        if (entry.changed && entry.wasDefault) sigaddset(&defaults, entry.signal);
    rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &foundMask);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawnp(&pid, invocation.program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        undo();
        return RunOutcome{rc, 0};
    }

    // The BBS ran only if it was waited for: any failure but an interruption
    // means the run cannot say that it has ended.
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno == EINTR) continue;
        outcome.waitError = errno;
        break;
    }
    if (const int error = undo(); error != 0 && outcome.waitError == 0) outcome.waitError = error;
    return outcome;
}

}  // namespace marvane::host
