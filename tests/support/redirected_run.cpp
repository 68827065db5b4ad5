/*
 * Forks a child, wires its standard descriptors to pipes, applies the run's options between fork
 * and exec, then feeds input and collects both outputs in one poll loop. The loop ends when both
 * outputs have ended, when poll fails or when the deadline passes, and the child is then reaped
 * for its status. A checked setup step that fails in the child exits with 126 and a failed exec
 * with 127, so those codes can come from here as well as from the program. SIGPIPE stays ignored
 * in the calling process after the first run.
 */
#include "tests/support/redirected_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace marvane::testing {

std::string marvaneBinary() {
    const char* path = std::getenv("MARVANE_BINARY");
    if (!path || !*path) throw std::runtime_error("MARVANE_BINARY is not set");
    return path;
}

std::vector<std::string> nobodyPrefix() {
    return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

namespace {

// One read per call, so the poll loop can turn to the other pipes in between. End of file or a
// real error clears `open`; EINTR and EAGAIN leave it set for another pass.
void drain(int fd, std::string& into, bool& open) {
    char buffer[65536];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN)) open = false;
}

}  // namespace

RedirectedRun runRedirected(const RunOptions& options) {
    int in[2], out[2], err[2];
    if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe failed");
    // Looked up before the fork, so that a missing variable throws to the caller and not inside
    // the child.
    const std::string binary = marvaneBinary();
    std::vector<std::string> prefix = options.wrapper;
    if (options.asNobody)
        for (const std::string& word : nobodyPrefix()) prefix.push_back(word);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (options.inputUnreadable) {
            const int unreadable = ::open("/dev/null", O_WRONLY);
            if (unreadable < 0) ::_exit(126);
            ::dup2(unreadable, 0);
            ::close(unreadable);
        } else {
            ::dup2(in[0], 0);
        }
        ::dup2(out[1], 1);
        // Replaces descriptor 1 before descriptor 2 is set up, so with errorsToOutput standard
        // error goes to the readerless pipe too.
        if (options.outputReaderGone) {
            int gone[2];
            if (::pipe(gone) != 0) ::_exit(126);
            ::close(gone[0]);
            ::dup2(gone[1], 1);
            ::close(gone[1]);
        }
        ::dup2(options.errorsToOutput ? 1 : err[1], 2);
        // A copy of in[1] left open here would keep the program from ever seeing its input end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        // The program starts with the signal dispositions of an ordinary
        // shell, not with this process's ignored SIGPIPE (below).
        ::signal(SIGPIPE, SIG_DFL);
        for (const int signal : options.ignoredSignals) ::signal(signal, SIG_IGN);
        if (!options.blockedSignals.empty()) {
            sigset_t blocked;
            sigemptyset(&blocked);
            for (const int signal : options.blockedSignals) sigaddset(&blocked, signal);
            sigprocmask(SIG_BLOCK, &blocked, nullptr);
        }
        if (options.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, options.fileSizeSignalDefault ? SIG_DFL : SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        }
        if (options.addressSpaceLimit >= 0) {
            const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                               static_cast<rlim_t>(options.addressSpaceLimit)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
        }
        if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
        // Removals come first, so a name in both lists ends up set.
        for (const auto& name : options.unset) ::unsetenv(name.c_str());
        for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
        // The wrapper comes first, then the setpriv words, the binary and its arguments: wrapper
        // {strace} with argument -x gives strace, -x after the binary, then the null that execvp
        // needs. The pointers borrow from strings that live until the exec.
        std::vector<char*> argv;
        for (const auto& a : prefix) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);

    RedirectedRun result;
    std::size_t written = 0;
    bool inOpen = true, outOpen = true, errOpen = true;
    if (options.inputClosed || options.input.empty()) {
        ::close(in[1]);
        inOpen = false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    while (outOpen || errOpen) {
        // Closed pipes get no slot, so positions shift: with output ended and the other two open,
        // errIndex is 0, inIndex 1 and outIndex stays -1.
        pollfd fds[3];
        int n = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outOpen) {
            outIndex = n;
            fds[n++] = {out[0], POLLIN, 0};
        }
        if (errOpen) {
            errIndex = n;
            fds[n++] = {err[0], POLLIN, 0};
        }
        if (inOpen) {
            inIndex = n;
            fds[n++] = {in[1], POLLOUT, 0};
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // A program killed here normally reports 137, which is 128 + 9.
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left)) < 0 && errno != EINTR) break;
        // Any event counts, not just POLLIN: a hang-up with no data left must still reach drain,
        // whose read of 0 bytes marks the pipe ended.
        if (outIndex >= 0 && fds[outIndex].revents) drain(out[0], result.output, outOpen);
        if (errIndex >= 0 && fds[errIndex].revents) drain(err[0], result.errors, errOpen);
        if (inIndex >= 0 && fds[inIndex].revents) {
            const ssize_t w = ::write(in[1], options.input.data() + written, options.input.size() - written);
            if (w > 0) written += static_cast<std::size_t>(w);
            // A failed write, such as EPIPE once the program has closed its input, ends only the
            // feeding; output is still collected. Closing after the last byte gives the program
            // its end of file.
            if (w < 0 || written == options.input.size()) {
                ::close(in[1]);
                inOpen = false;
            }
        }
    }
    if (inOpen) ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace marvane::testing
