#include "platform/host_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

extern char** environ;

namespace marvane::host {

namespace {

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

ProcessStart startProcess() {
    keepStandardDescriptors();
    // Console output does not fail: a reader of standard output that went
    // away must not kill the run halfway (a setup whose names are then never
    // saved); what cannot be written is dropped.
    struct sigaction ignorePipe {}, oldPipe {};
    ignorePipe.sa_handler = SIG_IGN;
    sigemptyset(&ignorePipe.sa_mask);
    sigaction(SIGPIPE, &ignorePipe, &oldPipe);
    // A write past the file-size limit (ulimit -f) must fail as on a full
    // disk, with EFBIG, not end the run halfway through a copy.
    struct sigaction oldFileSize {};
    sigaction(SIGXFSZ, &ignorePipe, &oldFileSize);
    // Only the character set matters: it decides whether text goes out as UTF-8.
    std::setlocale(LC_CTYPE, "");
    return ProcessStart{oldPipe.sa_handler == SIG_DFL, oldFileSize.sa_handler == SIG_DFL};
}

std::string commandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    return tail;
}

Interpreter defaultInterpreter() { return {"/bin/sh", "-c"}; }

std::vector<std::string> environmentBlock() {
    std::vector<std::string> block;
    for (char** entry = environ; entry && *entry; ++entry) block.emplace_back(*entry);
    return block;
}

int runAndWait(const std::string& program, const std::vector<std::string>& arguments,
               const ProcessStart& start) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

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
        return rc;
    }
    sigset_t defaults, empty;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    if (start.pipeSignalWasDefault) sigaddset(&defaults, SIGPIPE);
    if (start.fileSizeSignalWasDefault) sigaddset(&defaults, SIGXFSZ);
    sigemptyset(&empty);
    rc = posix_spawnattr_setsigdefault(&attr, &defaults);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &empty);
    if (rc == 0) rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    if (rc == 0) rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        undo();
        return rc;
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    undo();
    return 0;
}

}  // namespace marvane::host
