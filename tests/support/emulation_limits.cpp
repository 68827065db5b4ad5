/*
 * Tries four kernel behaviours for real and turns each outcome into a skip reason, or an empty
 * string when the behaviour is there. The probes go through once(), which stores the first answer,
 * so later calls repeat it without another trial. The seccomp and address-space probes work inside
 * inChild(), because a filter or a limit would otherwise stay on the test program for good. The
 * signal probe needs a shell, pipes and a running program, so it forks and cleans up by itself.
 */
#include "tests/support/emulation_limits.h"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "tests/support/redirected_run.h"
#include "tests/support/temp_dir.h"

namespace marvane::testing {

namespace {

// Runs `body` in a child process; true when it ends with status 0.
template <typename Body>
bool inChild(Body body) {
    // The body's answer travels back as the exit status, so nothing else it computes reaches the
    // parent. _exit skips the exit handlers and stream buffers copied from the test program. A
    // failed fork counts as false, just like a body that failed.
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each probe once per test program.
template <typename Probe>
const std::string& once(Probe probe) {
    // Each lambda has its own type, so each caller gets its own instance of this template and with
    // it its own static answer.
    static const std::string answer = probe();
    return answer;
}

}  // namespace

std::string failedStartNotReported() {
    return once([] {
        char program[] = "/nonexistent/program";
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        // posix_spawn returns the error number itself. Zero means a child was created after all,
        // and it has to be reaped before the reason is returned.
        const int rc = ::posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
        if (rc != 0) return std::string();
        ::waitpid(pid, nullptr, 0);
        return std::string(
            "posix_spawn of a missing program reported success: the emulator (qemu-user) runs "
            "the spawn as a fork, so the failed start never reaches the caller");
    });
}

std::string seccompRefused() {
    return once([] {
        const bool installed = inChild([] {
            // A single instruction that allows every call, so that the filter, once installed,
            // does not stop the child from exiting normally.
            sock_filter allowAll[] = {BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)};
            sock_fprog filter{static_cast<unsigned short>(std::size(allowAll)), allowAll};
            // The first prctl has to come first: without no_new_privs the kernel refuses a filter
            // from a process lacking CAP_SYS_ADMIN.
            return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
        });
        return installed ? std::string()
                         : std::string(
                               "a seccomp filter cannot be installed here (qemu-user refuses "
                               "every one)");
    });
}

std::string realTimeSignalsRenumbered() {
    return once([] {
        // The program at its first prompt (a setup run in an empty
        // directory), standard input left open, then the signal. A shell
        // starts it and reports how it ended, as a terminal's shell would:
        // an emulator's own numbering shows in that report.
        const int signal = SIGRTMIN + 3;
        ScopedTempDir dir;
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return std::string("no pipe for the probe");
        const std::string binary = marvaneBinary();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            for (const int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            ::signal(signal, SIG_DFL);
            if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
            ::unsetenv("RA");
            ::execl("/bin/sh", "sh", "-c", "\"$0\"; exit $?", binary.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        pollfd prompt{out[0], POLLIN, 0};
        const bool asked = ::poll(&prompt, 1, 20000) == 1;
        // The shell's child, the program, gets the signal.
        const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
        // Zero stands for "no child found". It must not reach kill, where process 0 means the
        // caller's whole process group.
        pid_t program = 0;
        if (FILE* list = std::fopen(children.c_str(), "r")) {
            if (std::fscanf(list, "%d", &program) != 1) program = 0;
            std::fclose(list);
        }
        // The signal goes to the program and not to the shell, which has a further command to run
        // and so stays as the parent to turn the death into an exit status. With no program found,
        // the shell is killed so that the wait below ends.
        if (program > 0) ::kill(program, signal);
        else ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(in[1]);
        ::close(out[0]);
        if (!asked) return std::string("the program did not reach its first prompt for the probe");
        if (program <= 0) return std::string("the shell of the probe started no program");
        // A shell reports death by signal n as 128 + n: if SIGRTMIN is 34, the signal is 37 and
        // the expected status 165. -1 means the shell did not exit normally itself.
        const int reported = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (reported == 128 + signal) return std::string();
        return "a real-time signal (" + std::to_string(signal) + ") that ends the program is reported as " +
               "exit status " + std::to_string(reported) + " by its shell, not " + std::to_string(128 + signal) +
               ": the emulator (qemu-user) renumbers the real-time signals";
    });
}

std::string addressSpaceLimitNotBinding() {
    return once([] {
        const bool binds = inChild([] {
            // The limit is 64 MiB and the request below 512 MiB, so malloc can succeed only where
            // the limit is not enforced.
            const rlimit limit{64ul << 20, 64ul << 20};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
            void* big = std::malloc(std::size_t{512} << 20);
            return big == nullptr;
        });
        return binds ? std::string()
                     : std::string(
                           "RLIMIT_AS does not limit the allocations of an emulated "
                           "program (qemu-user keeps the limit from its host process)");
    });
}

}  // namespace marvane::testing
