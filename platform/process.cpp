#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <clocale>
#include <cstring>

#include "platform/console.h"
#include "platform/fatal_stop.h"
#include "platform/host_error.h"
#include "platform/terminal.h"

extern char** environ;

namespace marvane {

namespace {

// The command tail, as DOS keeps it in the program's prefix: the one piece of
// process state besides the channels and the screen.
std::string tail;

constexpr std::string_view processModule = "PROCESS";

// Whether SIGPIPE had its default action when the run began: the BBS gets it
// back then.
bool pipeSignalWasDefault = false;

[[noreturn]] void spawnFailed(int error) {
    // Nothing was started: the terminal goes back to the run for the stop.
    terminal::resume();
    FatalStop(failureForHostError(error, HostOperation::spawn),
              Place{processModule, 0, error});
}

// A standard descriptor that the caller left closed would otherwise be taken
// by the first file the program opens, and the console would read keys from
// the roster. Such a descriptor becomes /dev/null: input that has ended.
void keepStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

void beginRun(int argc, char** argv) {
    keepStandardDescriptors();
    tail.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    // Console output does not fail: a reader of standard output that went
    // away must not kill the run halfway (a setup whose names are then never
    // saved); what cannot be written is dropped.
    struct sigaction ignorePipe {}, oldPipe {};
    ignorePipe.sa_handler = SIG_IGN;
    sigemptyset(&ignorePipe.sa_mask);
    sigaction(SIGPIPE, &ignorePipe, &oldPipe);
    pipeSignalWasDefault = oldPipe.sa_handler == SIG_DFL;
    // Only the character set matters: it decides whether text goes out as UTF-8.
    std::setlocale(LC_CTYPE, "");
    const terminal::Kinds kinds = terminal::detect();
    terminal::takeOver(kinds);
    installConsole(ConsoleIo{0, 1, kinds.escapes, kinds.inputIsTerminal, kinds.utf8});
}

std::optional<std::string> environmentValue(std::string_view name) {
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view e(*entry);
        if (e.size() > name.size() && e.substr(0, name.size()) == name && e[name.size()] == '=')
            return std::string(e.substr(name.size() + 1));
    }
    return std::nullopt;
}

std::string commandTail() { return tail; }

void runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // The BBS gets the terminal exactly as it was before Marvane started.
    terminal::restore();

    // As system(3): ignore SIGINT and SIGQUIT while waiting, block SIGCHLD so
    // nobody else reaps the child, and give the child the defaults back.
    struct sigaction ignore {}, oldInt {}, oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    sigset_t childMask, oldMask;
    sigemptyset(&childMask);
    sigaddset(&childMask, SIGCHLD);
    sigprocmask(SIG_BLOCK, &childMask, &oldMask);

    auto undo = [&] {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
        sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    };

    posix_spawnattr_t attr;
    int rc = posix_spawnattr_init(&attr);
    if (rc != 0) {
        undo();
        spawnFailed(rc);
    }
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    if (pipeSignalWasDefault) sigaddset(&defaults, SIGPIPE);
    sigemptyset(&empty);
    rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        undo();
        spawnFailed(rc);
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    undo();
}

}  // namespace marvane
